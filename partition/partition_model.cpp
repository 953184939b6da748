/*
 * A flat list model over a copy that never changes, so rows cannot shift while the view reads
 * them.
 */
#include "partition/partition_model.h"

partition_model_c::partition_model_c(QList<partition_item_s> partitions, QObject* parent)
    : QAbstractListModel(parent), partitions_(std::move(partitions)) {
    // Registered before any row is handed out as a QVariant of the partition type.
    register_partition_item_type();
}

int partition_model_c::rowCount(const QModelIndex& parent) const {
    // The model is a flat list, so no valid index has child rows.
    if (parent.isValid()) return 0;
    return static_cast<int>(partitions_.size());
}

QVariant partition_model_c::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() < 0 || index.row() >= partitions_.size())
        return QVariant();
    return QVariant::fromValue(partitions_.at(index.row()));
}
