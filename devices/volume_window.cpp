/*
 * Builds the page that lists volumes: set_up hands the list view, the three buttons and a delegate
 * to list_page_c, and the buttons are wired by name to the main window's slots. attach_volume_list
 * installs the first model. refresh_volumes gives start_refresh a step that gathers volumes and a
 * step that publishes them and builds the model. Double-clicking a row emits start_scan, which
 * reaches the same slot as Scan.
 */
#include "devices/volume_window.h"

#include <memory>

#include "devices/volume_delegate.h"
#include "devices/volume_model.h"
#include "disk/sector_device.h"

volume_window_c::volume_window_c(QWidget* main_window, QWidget* parent) : list_page_c(parent) {
    setupUi(this);
    set_up(lv_volumes, btn_back, btn_refresh, btn_scan, new volume_delegate_c(lv_volumes));

    connect(btn_scan, SIGNAL(clicked()), main_window, SLOT(on_click_volume_scan()));
    // start_scan lets a double-click start a scan through the same main-window slot as the Scan
    // button.
    connect(this, SIGNAL(start_scan()), main_window, SLOT(on_click_volume_scan()));
    connect(btn_back, SIGNAL(clicked()), main_window, SLOT(on_click_volume_back()));
    connect(btn_refresh, SIGNAL(clicked()), main_window, SLOT(on_click_volume_refresh()));
    connect(lv_volumes, &QListView::doubleClicked, this, &volume_window_c::on_double_clicked);
}

void volume_window_c::attach_volume_list(const QList<volume_item_s>& volumes) {
    set_model(new volume_model_c(volumes, this));
}

void volume_window_c::refresh_volumes() {
    // Both closures hold this shared list, so it survives after refresh_volumes returns and
    // carries the gathered volumes from the first step to the second.
    auto found = std::make_shared<QList<volume_item_s>>();
    start_refresh(
        [found] {
            *found = collect_volumes();
            drive_table_rescan();
        },
        [this, found] {
            // The gathered list is published first, so the new model is built from volume_list()
            // as it stands afterwards.
            publish_volume_list(std::move(*found));
            return new volume_model_c(volume_list(), this);
        });
}

std::optional<volume_item_s> volume_window_c::selected_volume() {
    return selected_item<volume_item_s>();
}

// The index is not used: the main window's slot reads the current row through selected_volume().
void volume_window_c::on_double_clicked(const QModelIndex&) {
    emit start_scan();
}
