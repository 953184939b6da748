// Operations of the volume, drive and partition pages. They pick rows and press the pages'
// buttons through the main window's slots, as a click would.
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/volume_window.h"
#include "partition/partition_window.h"
#include "tools/screenshots/operations.h"

namespace {

void wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void pick_row(QAbstractItemView* view, int row) {
    if (view->model() && row < view->model()->rowCount()) view->setCurrentIndex(view->model()->index(row, 0));
}

void search_first_drive(main_window_c& w) {
    w.show_page(main_window_c::drive_page);
    pick_row(w.drive_window->lv_drives, 1);
    w.on_click_drive_scan();
}

}  // namespace

TARNWELL_SCREENSHOT_OPERATION("volumes", "the volume list (Start), its first volume chosen", [](main_window_c& w) {
    w.on_click_home_start();
    pick_row(w.volume_window->lv_volumes, 1);
});

TARNWELL_SCREENSHOT_OPERATION("drives", "the drive list (partition mode), its first drive chosen", [](main_window_c& w) {
    w.show_page(main_window_c::drive_page);
    pick_row(w.drive_window->lv_drives, 1);
});

TARNWELL_SCREENSHOT_OPERATION(
    "partition-search", "the first drive being searched, once a partition has been found (give a large disk)",
    [](main_window_c& w) {
        search_first_drive(w);
        wait_until([&w] { return !w.partition_window->shown_partitions().isEmpty(); }, 10000);
    });

TARNWELL_SCREENSHOT_OPERATION("partition-result", "the first drive searched to its end: the partitions found",
                              [](main_window_c& w) {
                                  search_first_drive(w);
                                  wait_until([&w] { return !w.partition_window->search_running(); }, 120000);
                              });

TARNWELL_SCREENSHOT_OPERATION("partition-repair-question",
                              "after partition-result: Repair pressed, its question open (answered No)",
                              [](main_window_c& w) {
                                  // The question runs its own event loop: start it from a timer so
                                  // the driver goes on and takes the picture while it is open.
                                  QTimer::singleShot(0, w.partition_window,
                                                     [&w] { w.partition_window->on_repair_clicked(); });
                              });
