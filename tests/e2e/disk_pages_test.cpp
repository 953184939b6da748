// The volume and drive pages on disks that do not answer or cannot be opened: Refresh runs off
// the user-interface thread, a program without rights to any disk says what to do, and a disk
// that could not be opened is named below the lists.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/home_window.h"
#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/volume_list.h"
#include "devices/volume_window.h"
#include "platform/test_seam.h"
#include "results/recovery_window.h"
#include "tests/e2e/e2e_window.h"
#include "tests/support/test_support.h"

namespace {

using e2e::window_under_test;

// Opens the disk's read gate when the test ends, and after a while in any case, so a window
// that waits on the disk fails the test instead of hanging it.
class gate_s {
public:
    explicit gate_s(std::string disk) : disk_(std::move(disk)) {
        watchdog_ = std::thread([this] {
            for (int i = 0; i < 600 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            platform::test::open_read_gate(disk_);
        });
    }
    ~gate_s() {
        done_ = true;
        watchdog_.join();
        platform::test::reset_disk_settings();
    }

private:
    std::string disk_;
    std::atomic<bool> done_{false};
    std::thread watchdog_;
};

QLabel* refused_label(QWidget* page) {
    return page->findChild<QLabel*>("lbl_refused");
}

}  // namespace

// A scan left behind in a read of a disk that does not answer holds the drive table; Refresh
// then waits for it on its worker while the window goes on, and quitting waits for both.
TEST(e2e_disk_pages, refresh_waits_for_a_held_disk_without_freezing_the_window) {
    test_support::scratch_dir dir;
    const std::string disk = e2e::demo_disk_copy(dir.file("demo.img"));
    gate_s gate(disk);
    window_under_test ui({disk});
    volume_window_c& volumes = *ui.window().volume_window;
    const int rows = volume_list().size();
    ASSERT_GT(rows, 1);

    platform::test::set_read_delay(disk, 20000);  // the scan is still reading when the gate closes
    ui.click(ui.window().home_window->btn_start);
    ui.click_row(volumes.lv_volumes, 1);
    ui.click(volumes.btn_scan);
    ASSERT_EQ(ui.page(), main_window_c::recovery_page);
    platform::test::close_read_gate(disk);
    platform::test::set_read_delay(disk, 0);
    ASSERT_TRUE(e2e::wait_for([&] { return platform::test::reads_held_at_gate(disk) > 0; }));
    ui.answer("back_warning", QMessageBox::Yes);
    ui.click(ui.window().recovery_window->findChild<QPushButton*>("btn_back"));
    ASSERT_EQ(ui.page(), main_window_c::volume_page);

    ui.click(volumes.btn_refresh);
    // The click came back with the disk still held: the refresh waits on its own thread.
    EXPECT_GT(platform::test::reads_held_at_gate(disk), 0);
    EXPECT_TRUE(volumes.refresh_running());
    EXPECT_FALSE(volumes.lv_volumes->isEnabled());
    EXPECT_FALSE(volumes.btn_refresh->isEnabled());
    ui.clear_asked();
    ui.click(volumes.btn_scan);
    EXPECT_EQ(ui.asked(), QStringList{"scan_nosel_warning"});
    EXPECT_EQ(ui.page(), main_window_c::volume_page);
    bool timer_ran = false;
    QTimer::singleShot(50, [&] { timer_ran = true; });
    EXPECT_TRUE(e2e::wait_for([&] { return timer_ran; }, 5000));
    EXPECT_TRUE(volumes.refresh_running());

    // Quitting: the abandoned scan is still running, so the user is asked; on Yes the window
    // closes once the disk answers and the scan and the refresh have ended.
    ui.answer("quit_warning", QMessageBox::Yes);
    QTimer::singleShot(200, [&] { platform::test::open_read_gate(disk); });
    ui.window().close();
    EXPECT_FALSE(ui.window().isVisible());
    EXPECT_FALSE(volumes.refresh_running());
    EXPECT_FALSE(ui.window().recovery_window->scan_running());
    // The refresh finished its work: the new list is shown (in the window disabled for quitting).
    EXPECT_TRUE(volumes.lv_volumes->isEnabledTo(&ui.window()));
    EXPECT_EQ(volumes.lv_volumes->model()->rowCount(), rows);
}

// Not one disk can be opened for want of rights: going to either list says what to do and
// names the disk; with one disk refused among good ones, the lists name it without a box.
TEST(e2e_disk_pages, disks_that_cannot_be_opened_are_named) {
    test_support::scratch_dir dir;
    const std::string good = e2e::demo_disk_copy(dir.file("demo.img"));
    const std::string denied = e2e::demo_disk_copy(dir.file("denied.img"));
    struct reset_s {
        ~reset_s() { platform::test::reset_disk_settings(); }
    } reset;
    platform::test::set_access_denied(denied, true);
    {
        window_under_test ui({denied});
        ui.click(ui.window().home_window->btn_start);
        EXPECT_EQ(ui.asked(), QStringList{"no_disk_rights"});
        EXPECT_EQ(ui.page(), main_window_c::volume_page);
        EXPECT_TRUE(ui.last_text("no_disk_rights").contains(QString::fromStdString(denied) + ": Permission denied"));
        QLabel* label = refused_label(ui.window().volume_window);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(label->toolTip().contains(QString::fromStdString(denied)));

        ui.clear_asked();
        ui.click_top_bar(2);
        EXPECT_EQ(ui.asked(), QStringList{"no_disk_rights"});
        EXPECT_EQ(ui.page(), main_window_c::drive_page);
        EXPECT_TRUE(refused_label(ui.window().drive_window)->isVisible());
    }
    {
        window_under_test ui({good, denied});
        ui.click(ui.window().home_window->btn_start);
        EXPECT_TRUE(ui.asked().isEmpty());
        QLabel* label = refused_label(ui.window().volume_window);
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(label->text().startsWith("Could not open: " + QString::fromStdString(denied)));
        EXPECT_GT(ui.window().volume_window->lv_volumes->model()->rowCount(), 1);

        // Rights given back (the program started again the right way round): Refresh clears it.
        platform::test::set_access_denied(denied, false);
        ui.click(ui.window().volume_window->btn_refresh);
        ASSERT_TRUE(e2e::wait_for([&] { return !ui.window().volume_window->refresh_running(); }));
        EXPECT_FALSE(label->isVisible());

        platform::test::set_access_denied(denied, true);
        ui.click_top_bar(2);
        ui.click(ui.window().drive_window->btn_refresh);
        ASSERT_TRUE(e2e::wait_for([&] { return !ui.window().drive_window->refresh_running(); }));
        EXPECT_TRUE(ui.asked().isEmpty());
        EXPECT_TRUE(refused_label(ui.window().drive_window)->isVisible());
        EXPECT_TRUE(refused_label(ui.window().drive_window)->text().contains(QString::fromStdString(denied)));
    }
}
