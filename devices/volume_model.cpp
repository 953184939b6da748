#include "devices/volume_model.h"

volume_model_c::volume_model_c(const QList<volume_item_s>& volumes, QObject* parent)
    : QAbstractListModel(parent), volumes_(volumes) {
    register_device_meta_types();
}

int volume_model_c::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(volumes_.size());
}

QVariant volume_model_c::data(const QModelIndex& index, int role) const {
    // A row outside the list gives nothing: no exception may pass through the event loop.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() < 0 || index.row() >= volumes_.size())
        return QVariant();
    return QVariant::fromValue(volumes_.at(index.row()));
}
