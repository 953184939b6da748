/*
 * Serves the process-wide drive list to a list view. Rows are read straight from the referenced
 * list. Each drive's backing device is looked up once, in the constructor, and kept in devices_ by
 * row.
 */
#include "devices/drive_model.h"

#include "devices/volume_list.h"
#include "platform/disks.h"

drive_model_c::drive_model_c(const QList<drive_item_s>& drives, QObject* parent)
    : QAbstractListModel(parent), drives_(drives) {
    // Registers the record types with the meta-type system before data() hands out drive_item_s
    // values wrapped in QVariant.
    register_device_meta_types();
    // Appends one entry per record in list order, heading record included, so devices_[i] belongs
    // to row i. The platform lookup runs here once, not on every call to data().
    for (const auto& drive : drives_)
        devices_.append(QString::fromStdString(platform::physical_drive_backing(drive.drive_path.toStdString())));
}

int drive_model_c::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(drives_.size());
}

QVariant drive_model_c::data(const QModelIndex& index, int role) const {
    // A row outside the list gives nothing: no exception may pass through the event loop.
    if (!index.isValid() || index.row() < 0 || index.row() >= drives_.size()) return QVariant();
    if (role == Qt::DisplayRole) return QVariant::fromValue(drives_.at(index.row()));
    // devices_ was sized when the model was made. A row past its end gives an invalid value
    // instead of reading beyond it.
    if (role == device_role && index.row() < devices_.size()) return devices_.at(index.row());
    return QVariant();
}
