#pragma once
// The partitions found, as a list model over a copy of the list taken on the user-interface
// thread: the search thread may append to (or, on a new search, empty) its own list at any
// moment, so the view never reads it directly.
#include <QAbstractListModel>
#include <QList>

#include "partition/partition_item.h"

class partition_model_c : public QAbstractListModel {
    Q_OBJECT

public:
    explicit partition_model_c(QList<partition_item_s> partitions = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The entry of the row as a "partition_item_s" for the display role; an invalid value for
    // any other role and any row outside the list.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<partition_item_s>& partitions() const { return partitions_; }

private:
    const QList<partition_item_s> partitions_;
};
