#pragma once
// The page on which the user picks the physical drive to search for lost partitions. Its
// buttons are connected to the main window's slots by name, which ask selected_drive(). What it
// shares with the volume page (layout, painting, the refresh worker) is in list_page_c.
#include <optional>

#include "devices/drive_list.h"
#include "devices/list_page.h"
#include "ui_DriveForm.h"

class drive_window_c : public list_page_c, public Ui::DriveForm {
    Q_OBJECT

public:
    explicit drive_window_c(QWidget* main_window, QWidget* parent = nullptr);

    // A new model over the list, set on lv_drives, with the first drive current.
    void attach_drive_list(const QList<drive_item_s>& drives);
    // Enumerates the drives again and checks the disks on a worker, then shows the new list; no
    // row is current from the start of the refresh on, and the list and Refresh are disabled
    // until it ends.
    void refresh_drives();

    // The record of the current row (the blank heading record for row 0); nothing, after
    // "scan_nosel_warning", when no row is current.
    std::optional<drive_item_s> selected_drive();
};
