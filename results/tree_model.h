#pragma once
// The folder tree of the recovery page: a view over the flat result tree (no node objects, so a
// hostile nesting depth costs no stack). Built once; a new model replaces it.
#include <QAbstractItemModel>
#include <QVariant>

#include "results/result_rules.h"

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // decoration: what every item shows beside its name (the page's folder icon).
    explicit TreeModel(result_tree_s tree = {}, QVariant decoration = {}, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const result_tree_s& tree() const { return tree_; }
    // The tree node an index stands for; -1 for an invalid index.
    int node_of(const QModelIndex& index) const;

private:
    // The row of a node among its parent's children.
    int row_of(int node) const;

    result_tree_s tree_;
    QVariant decoration_;
    std::vector<int> rows_;  // node -> its row under its parent
};
