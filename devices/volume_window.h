#pragma once
// The page on which the user picks the logical volume to scan. Its buttons are connected to the
// main window's slots (by name: this page sits below the window in the layering), which ask
// selected_volume() for the choice. What it shares with the drive page (layout, painting, the
// refresh worker) is in list_page_c.
#include <optional>

#include "devices/list_page.h"
#include "devices/volume_list.h"
#include "ui_VolumeForm.h"

class volume_window_c : public list_page_c, public Ui::VolumeForm {
    Q_OBJECT

public:
    explicit volume_window_c(QWidget* main_window, QWidget* parent = nullptr);

    // A new model over the list, set on lv_volumes (called once start-up is done).
    void attach_volume_list(const QList<volume_item_s>& volumes);
    // Enumerates the volumes again, rebuilds the drive table and checks the disks on a worker
    // (a disk held by an abandoned scan must not freeze the window), then shows the new list.
    // Meanwhile the list and Refresh are disabled and no row is current.
    void refresh_volumes();
    // The record of the current row; nothing (after "scan_nosel_warning") when no row is current.
    std::optional<volume_item_s> selected_volume();

signals:
    void start_scan();

public slots:
    void on_double_clicked(const QModelIndex& index);
};
