/*
 * Builds the main window, stacks its five pages in one grid cell and switches pages by hiding the
 * current one and raising the next. Each top-bar mode button first passes one guard: start-up must
 * be finished, and the recovery page must be free to leave. It then drops the recovery page's scan
 * and results, shows the volume or drive page, and warns when no disk could be opened for lack of
 * rights.
 */
#include "app/main_window.h"

#include "app/home_window.h"
#include "app/init.h"
#include "devices/drive_window.h"
#include "devices/volume_window.h"
#include "partition/partition_window.h"
#include "results/recovery_window.h"
#include "skin/message_box.h"
#include "skin/product_name.h"

main_window_c::main_window_c() {
    setupUi(this);
    setWindowTitle(product_name());
    home_window = new home_window_c(this);
    volume_window = new volume_window_c(this);
    volume_window->hide();
    drive_window = new drive_window_c(this);
    drive_window->hide();
    partition_window = new partition_window_c(this);
    partition_window->hide();
    recovery_window = new recovery_window_c(this);
    recovery_window->hide();
    // Every page fills cell (0,0), so only the raised, visible page is seen.
    for (QWidget* page : {static_cast<QWidget*>(home_window), static_cast<QWidget*>(volume_window),
                          static_cast<QWidget*>(drive_window), static_cast<QWidget*>(partition_window),
                          static_cast<QWidget*>(recovery_window)})
        gridLayout->addWidget(page, 0, 0, 1, 1);
    home_window->raise();
    current_page = home_window;
    setWindowIcon(QIcon(QStringLiteral(":/images/top.ico")));
}

main_window_c::~main_window_c() = default;

void main_window_c::show_page(int index) {
    QWidget* const pages[] = {home_window, volume_window, drive_window, partition_window, recovery_window};
    // index must be a page_e value, since this array follows that enum's order.
    QWidget* page = pages[index];
    current_page->hide();
    page->raise();
    current_page = page;
    page->show();
    update();
}

void main_window_c::leave_recovery_page() {
    recovery_window->abandon_scan();
    recovery_window->clear_results();
}

bool main_window_c::may_leave_for_mode() {
    if (startup_done.load(std::memory_order_acquire) == 0) {
        message_box(this, "startup_warning", QMessageBox::Ok);
        return false;
    }
    return may_leave_recovery_page();
}

void main_window_c::on_top_normal_scan() {
    if (!may_leave_for_mode()) return;
    // Read by on_click_volume_scan when the volume page starts its scan.
    deep_scan = false;
    leave_recovery_page();
    show_page(volume_page);
    warn_without_disk_rights();
}

// Partition mode leaves deep_scan as it was.
void main_window_c::on_top_partition() {
    if (!may_leave_for_mode()) return;
    leave_recovery_page();
    show_page(drive_page);
    warn_without_disk_rights();
}

void main_window_c::on_top_deep_scan() {
    if (!may_leave_for_mode()) return;
    deep_scan = true;
    leave_recovery_page();
    show_page(volume_page);
    warn_without_disk_rights();
}
