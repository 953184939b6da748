#pragma once
// The file table of the recovery page: a view over the page's rows (not owned). Every cell's
// display data is the whole row; the painter picks the field. Ticks and sorting change the rows
// in place; the sort directions live here, so a new model starts every column ascending.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <array>

#include "engines/recovery_item.h"

class recovery_model_c : public QAbstractTableModel {
    Q_OBJECT
public:
    // headings: the texts of columns 1 to 4 (column 0 reads "checkbox").
    recovery_model_c(QList<recovery_item_s>* rows, QStringList headings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void set_checked(int row, bool value);
    // Flips the column's direction; sorts ascending when it is now set, else descending.
    void sort_by_column(int column);

private:
    QList<recovery_item_s>* rows_;
    QStringList headings_;
    std::array<bool, 8> ascending_{};
};
