// The page flow: the main window's answers to the buttons of the pages and to closing.
#include <QEventLoop>

#include "app/init.h"
#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/volume_window.h"
#include "partition/partition_window.h"
#include "results/recovery_window.h"
#include "skin/message_box.h"
#include "skin/product_name.h"

namespace {

bool startup_finished(QWidget* window) {
    if (startup_done.load(std::memory_order_acquire) != 0) return true;
    message_box(window, "startup_warning", QMessageBox::Ok);
    return false;
}

}  // namespace

bool main_window_c::may_leave_recovery_page() {
    if (recovery_window->recovery_running()) {
        recovery_window->warn_recovery_running();
        return false;
    }
    // The scan may end while the question is open: only a running scan is worth the No.
    if (recovery_window->scan_running() &&
        message_box(this, "back_warning", QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return false;
    return true;
}

void main_window_c::on_click_home_start() {
    if (!startup_finished(this)) return;
    show_page(volume_page);
}

void main_window_c::on_click_home_resume() {
    if (!startup_finished(this)) return;
    if (recovery_window->recovery_running()) {
        recovery_window->warn_recovery_running();
        return;
    }
    if (recovery_window->open_scan_file() == -1) return;
    show_page(recovery_page);
}

void main_window_c::on_click_volume_back() {
    show_page(home_page);
}

void main_window_c::on_click_recovery_back() {
    if (!may_leave_recovery_page()) return;
    leave_recovery_page();
    show_page(volume_page);
}

void main_window_c::on_click_volume_refresh() {
    volume_window->refresh_volumes();
}

void main_window_c::on_click_volume_scan() {
    const std::optional<volume_item_s> volume = volume_window->selected_volume();
    if (!volume) return;  // the page has warned
    if (volume->device_name.isEmpty()) {
        message_box(nullptr, "main_warning2", QMessageBox::NoButton, QString(), product_name());
        return;
    }
    if (recovery_window->scan_volume(*volume, deep_scan) == 0) show_page(recovery_page);
}

void main_window_c::on_click_drive_scan() {
    const std::optional<drive_item_s> drive = drive_window->selected_drive();
    if (!drive) return;  // no current row: the page has warned
    if (drive->drive_path.isEmpty()) {
        message_box(nullptr, "main_warning1", QMessageBox::NoButton, QString(), product_name());
        return;
    }
    partition_window->start_search(*drive);
    show_page(partition_page);
}

void main_window_c::on_click_drive_refresh() {
    drive_window->refresh_drives();
}

void main_window_c::on_click_drive_back() {
    show_page(home_page);
}

void main_window_c::on_click_partition_back() {
    partition_window->stop_search();
    show_page(volume_page);
}

void main_window_c::on_init_finished() {
    volume_window->attach_volume_list(volume_list());
    drive_window->attach_drive_list(drive_list());
}

// Every way of closing asks here. With anything running the user is asked first; on Yes the
// window is disabled, the scan, the search and the recovery are told to end, and the window
// closes once they all have, the event loop running meanwhile (a failing disk must not freeze it).
bool main_window_c::confirm_quit() {
    const bool busy = recovery_window->scan_running() || recovery_window->recovery_running() ||
                      partition_window->search_running();
    if (busy && message_box(this, "quit_warning", QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    setEnabled(false);
    partition_window->stop_search();
    recovery_window->shutdown();
    if (partition_window->search_running()) {
        QEventLoop loop;
        connect(partition_window, &partition_window_c::search_ended, &loop, &QEventLoop::quit);
        if (partition_window->search_running()) loop.exec();
    }
    return true;
}
