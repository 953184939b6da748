#pragma once
// The drive list as a list model: one row per record of the process-wide drive list, heading
// record included. The model refers to the list, it does not copy it; the page replaces the
// model whenever the list is rebuilt.
#include <QAbstractListModel>
#include <QStringList>

#include "devices/drive_list.h"

class drive_model_c : public QAbstractListModel {
    Q_OBJECT

public:
    // The block device or image file a row stands for, as a QString, taken when the model was
    // made: what the row shows beside its drive path so nobody searches or rewrites the wrong disk.
    static constexpr int device_role = Qt::UserRole + 1;

    explicit drive_model_c(const QList<drive_item_s>& drives, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The record of the row as a "drive_item_s" for the display role, its device for
    // device_role; an invalid value for any other role, and for a row the list no longer holds.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const QList<drive_item_s>& drives_;
    QStringList devices_;
};
