// Operations of the recovery page, on the demo disk (TARNWELL_DISKS): a scan under way, the
// results of a finished scan with a folder's files ticked, a picture previewed, a recovery
// under way and the recovery's end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <cstdlib>

#include "app/main_window.h"
#include "platform/test_seam.h"
#include "results/recovery_file.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
#include "skin/file_dialogs.h"
#include "tools/screenshots/operations.h"

namespace {

volume_item_s demo_volume(int partition) {
    for (const auto& volume : volume_list())
        if (!volume.device_name.isEmpty() && volume.partition_number == partition) return volume;
    return {};
}

template <typename Condition>
void wait_until(Condition condition, int timeout_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeout_ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every read of the demo disk waits this long (0: full speed), so a picture catches work under way.
void slow_disk(uint32_t microseconds) {
    if (const char* disks = std::getenv("TARNWELL_DISKS")) platform::test::set_read_delay(disks, microseconds);
}

// The index of a tree node, through its chain of parents.
QModelIndex index_of(const TreeModel& model, int node) {
    std::vector<int> chain;
    for (int at = node; at >= 0; at = model.tree().nodes[static_cast<size_t>(at)].parent) chain.insert(chain.begin(), at);
    QModelIndex index = model.index(0, 0);
    for (size_t i = 1; i < chain.size(); ++i) {
        const auto& siblings = model.tree().nodes[static_cast<size_t>(chain[i - 1])].children;
        const auto row = std::find(siblings.begin(), siblings.end(), chain[i]) - siblings.begin();
        index = model.index(static_cast<int>(row), 0, index);
    }
    return index;
}

// Shows the page, scans a volume of the demo disk to its end and clicks the folder whose path
// ends so, as a person would.
recovery_window_c& scanned(main_window_c& w, int partition, bool deep, const QString& folder) {
    recovery_window_c& page = *w.recovery_window;
    w.show_page(main_window_c::recovery_page);
    page.scan_volume(demo_volume(partition), deep);
    wait_until([&] { return !page.scan_running(); });
    auto* tree = page.findChild<QTreeView*>("tv_dirtree");
    const TreeModel& model = *page.tree_model();
    for (int node = 0; node < static_cast<int>(model.tree().nodes.size()); ++node) {
        if (!model.tree().path_of(node).endsWith(folder)) continue;
        const QModelIndex index = index_of(model, node);
        tree->expand(index.parent());
        tree->setCurrentIndex(index);
        emit tree->clicked(index);
        break;
    }
    return page;
}

// A click on the header's tick box ticks every file of the folder.
void tick_all(recovery_window_c& page) {
    QWidget* box = page.header()->viewport();
    const QPointF at(8, 8);
    QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// Recovers the ticked files of a deep scan's JPEG folder into a fresh folder (the folder dialog
// answered with it), each read of the disk taking read_delay microseconds.
void recover_photos(main_window_c& w, uint32_t read_delay) {
    recovery_window_c& page = scanned(w, 1, true, "/jpg");
    tick_all(page);
    slow_disk(read_delay);
    static const QString target = QDir::temp().filePath("Recovered photos");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    set_dialog_answerer([](const dialog_request&) { return target; });
    page.findChild<QPushButton*>("btn_recovery")->click();
    set_dialog_answerer({});
    // The folder's checks run on a thread; the recovery starts when they end.
    wait_until([&] { return !page.folder_check_running(); });
}

}  // namespace

TARNWELL_SCREENSHOT_OPERATION("recovery-scan", "the recovery page during a deep scan of the demo disk's FAT32 volume",
                              [](main_window_c& w) {
                                  slow_disk(1000000);  // a second a read
                                  w.show_page(main_window_c::recovery_page);
                                  w.recovery_window->scan_volume(demo_volume(1), true);
                                  recovery_window_c& page = *w.recovery_window;
                                  wait_until([&] { return page.active_engine()->progress() >= 0.3; });
                              });

TARNWELL_SCREENSHOT_OPERATION("recovery-results", "a normal scan of the FAT32 volume, one folder's files ticked",
                              [](main_window_c& w) { tick_all(scanned(w, 1, false, "/2024")); });

TARNWELL_SCREENSHOT_OPERATION("recovery-preview", "a deep scan's pictures, one previewed", [](main_window_c& w) {
    recovery_window_c& page = scanned(w, 1, true, "/jpg");
    const QModelIndex row = page.table_view()->model()->index(1, 1);
    page.table_view()->selectRow(1);
    emit page.table_view()->clicked(row);
});

TARNWELL_SCREENSHOT_OPERATION("recovery-running", "ticked photos being recovered, the count of files done shown",
                              [](main_window_c& w) {
                                  recovery_window_c& page = *w.recovery_window;
                                  recover_photos(w, 1000000);  // a slow disk: a second a read
                                  wait_until([&] { return !page.recovery_running() || page.worker()->done() >= 2; });
                              });

TARNWELL_SCREENSHOT_OPERATION("recovery-done", "ticked photos recovered; the recovery's end is told",
                              [](main_window_c& w) {
                                  recovery_window_c& page = *w.recovery_window;
                                  recover_photos(w, 0);
                                  // Returns once the worker has ended; its end opens the folder
                                  // (run as root: a message names it) in a box the driver captures.
                                  wait_until([&] { return !page.recovery_running(); });
                              });
