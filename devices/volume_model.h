#pragma once
// The volume list as a list model: one row per record of the process-wide volume list,
// heading record included. The model refers to the list, it does not copy it; the page
// replaces the model whenever the list is rebuilt.
#include <QAbstractListModel>

#include "devices/volume_list.h"

class volume_model_c : public QAbstractListModel {
    Q_OBJECT

public:
    explicit volume_model_c(const QList<volume_item_s>& volumes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The record of the row as a "volume_item_s" for the display role; an invalid value for
    // any other role, and for a row the list no longer holds.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const QList<volume_item_s>& volumes_;
};
