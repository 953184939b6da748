/*
 * Builds the drive page on list_page_c with the drive row painter. Its buttons reach the main
 * window's slots by name. A refresh collects drives on the worker, then publishes them and builds
 * the new model over the published list, not over the worker's copy.
 */
#include "devices/drive_window.h"

#include <memory>

#include "devices/drive_delegate.h"
#include "devices/drive_model.h"

drive_window_c::drive_window_c(QWidget* main_window, QWidget* parent) : list_page_c(parent) {
    setupUi(this);
    set_up(lv_drives, btn_back, btn_refresh, btn_scan, new drive_delegate_c(lv_drives));

    connect(btn_refresh, SIGNAL(clicked()), main_window, SLOT(on_click_drive_refresh()));
    connect(btn_back, SIGNAL(clicked()), main_window, SLOT(on_click_drive_back()));
    connect(btn_scan, SIGNAL(clicked()), main_window, SLOT(on_click_drive_scan()));
}

void drive_window_c::attach_drive_list(const QList<drive_item_s>& drives) {
    set_model(new drive_model_c(drives, this));
    // Row 0 is the blank heading record, so row 1 is the first drive.
    lv_drives->setCurrentIndex(lv_drives->model()->index(1, 0));  // invalid, so nothing current, without drives
}

void drive_window_c::refresh_drives() {
    // Shared by both closures: the worker fills it, then the publish step, later on this thread,
    // moves it into the published list.
    auto found = std::make_shared<QList<drive_item_s>>();
    start_refresh([found] { *found = collect_drives(); },
                  [this, found] {
                      publish_drive_list(std::move(*found));
                      return new drive_model_c(drive_list(), this);
                  });
}

std::optional<drive_item_s> drive_window_c::selected_drive() {
    return selected_item<drive_item_s>();
}
