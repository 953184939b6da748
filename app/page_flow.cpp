// The page flow: the main window's answers to the buttons of the pages. Placeholders until the
// pages are built; their issue fills them.
#include "app/main_window.h"

#include "app/init.h"
#include "skin/message_box.h"

void main_window_c::on_click_home_start() {
    if (startup_done.load(std::memory_order_acquire) == 0) {
        message_box(this, "startup_warning", QMessageBox::Ok);
        return;
    }
    show_page(volume_page);
}

void main_window_c::on_click_home_resume() {
    if (startup_done.load(std::memory_order_acquire) == 0) {
        message_box(this, "startup_warning", QMessageBox::Ok);
        return;
    }
}

void main_window_c::on_click_volume_back() { show_page(home_page); }
void main_window_c::on_click_recovery_back() {}
void main_window_c::on_click_volume_refresh() {}
void main_window_c::on_click_volume_scan() {}
void main_window_c::on_click_drive_scan() {}
void main_window_c::on_click_drive_refresh() {}
void main_window_c::on_click_drive_back() { show_page(home_page); }
void main_window_c::on_click_partition_back() { show_page(volume_page); }
void main_window_c::on_init_finished() {}

// Asked by every way of closing the window; false keeps it open.
bool main_window_c::confirm_quit() {
    return true;
}
