// The page flow: the main window's answers to the buttons of the pages and to closing.
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "app/init.h"
#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/refused_disks.h"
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

// Waits with the event loop running until running() turns false; ended is the sender's signal
// that it may have.
template <typename Sender, typename Signal>
void wait_for_end(Sender* sender, Signal ended, const std::function<bool()>& running) {
    if (!running()) return;
    QEventLoop loop;
    QObject::connect(sender, ended, &loop, &QEventLoop::quit);
    while (running()) loop.exec();
}

}  // namespace

// Without rights to any disk the lists would only be empty: say what to do instead.
void main_window_c::warn_without_disk_rights() {
    const disk_check_s& check = disk_check();
    if (check.no_disk_for_want_of_rights())
        message_box(this, "no_disk_rights", QMessageBox::Ok, check.describe());
}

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
    warn_without_disk_rights();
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

void main_window_c::on_scan_file_refused() {
    if (current_page != recovery_window) return;  // left meanwhile
    leave_recovery_page();
    show_page(home_page);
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
    volume_window->show_refused_disks();
    drive_window->show_refused_disks();
}

void main_window_c::quit_on_request() {
    quit_requested_ = true;
    // A box open now runs its own event loop: close it, and close the window once that loop has
    // returned (a close while the quit question is open would be ignored).
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    QTimer::singleShot(20, this, [this] {
        if (QApplication::activeModalWidget()) quit_on_request();
        else close();
    });
}

// Every way of closing asks here. With anything running the user is asked first; on Yes the
// window is disabled, the scan, the search and the recovery are told to end, and the window
// closes once they all have, the event loop running meanwhile (a failing disk must not freeze it).
bool main_window_c::confirm_quit() {
    const bool busy = recovery_window->scan_running() || recovery_window->recovery_running() ||
                      partition_window->search_running();
    if (busy && !quit_requested_ &&
        message_box(this, "quit_warning", QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    setEnabled(false);
    partition_window->quit_pending();
    partition_window->stop_search();
    recovery_window->shutdown();
    wait_for_end(partition_window, &partition_window_c::search_ended, [this] { return partition_window->search_running(); });
    // A partition table being written is finished, never cut short.
    wait_for_end(partition_window, &partition_window_c::repair_ended, [this] { return partition_window->repair_running(); });
    // A refresh is not asked about, but its thread must end before the pages go.
    wait_for_end(volume_window, &volume_window_c::refresh_ended, [this] { return volume_window->refresh_running(); });
    wait_for_end(drive_window, &drive_window_c::refresh_ended, [this] { return drive_window->refresh_running(); });
    return true;
}
