// The warnings of the page flow, each where it belongs and nowhere else, and closing the
// window while work runs.
#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTimer>

#include "app/home_window.h"
#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/volume_window.h"
#include "partition/partition_window.h"
#include "tests/e2e/e2e_window.h"
#include "tests/partition/partition_test_disks.h"
#include "tests/support/test_support.h"

namespace {

using e2e::window_under_test;

// One row of the table: the trace name, whether start-up runs when the window is built, the
// clicks, the exact keys that must be asked, and the page that must be shown afterwards.
struct warning_case {
    const char* name;
    bool start_up;
    std::function<void(window_under_test&)> steps;
    // The whole list is compared, so a box asked twice, an extra box or a missing one all fail the
    // case.
    QStringList asked;
    int page_after;
};

}  // namespace

TEST(e2e_flow, each_warning_where_the_flow_asks_it) {
    test_support::scratch_dir dir;
    const std::string disk = e2e::demo_disk_copy(dir.file("demo.img"));
    // The first two cases build the window without start-up, so Start and the top bar meet the
    // start-up warning and leave the home page shown.
    const warning_case cases[] = {
        {"Start before start-up is done", false,
         [](window_under_test& ui) { ui.click(ui.window().home_window->btn_start); },
         {"startup_warning"}, main_window_c::home_page},
        {"top bar before start-up is done", false, [](window_under_test& ui) { ui.click_top_bar(2); },
         {"startup_warning"}, main_window_c::home_page},
        {"volume Scan on the heading row", true,
         [](window_under_test& ui) {
             // Start leads to the volume page; row 0 is the heading row, so Scan there must give
             // main_warning2 and stay on the volume page.
             ui.click(ui.window().home_window->btn_start);
             ui.click_row(ui.window().volume_window->lv_volumes, 0);
             ui.click(ui.window().volume_window->btn_scan);
         },
         {"main_warning2"}, main_window_c::volume_page},
        {"volume Scan with no row after Refresh", true,
         [](window_under_test& ui) {
             ui.click(ui.window().home_window->btn_start);
             // A real row is chosen first, so the no-selection warning can only come from Refresh
             // having cleared it.
             ui.click_row(ui.window().volume_window->lv_volumes, 1);
             ui.click(ui.window().volume_window->btn_refresh);
             ui.click(ui.window().volume_window->btn_scan);
         },
         {"scan_nosel_warning"}, main_window_c::volume_page},
        {"drive Scan on the heading row", true,
         [](window_under_test& ui) {
             // Top-bar button 2 is the partition search, which opens the drive page.
             ui.click_top_bar(2);
             ui.click_row(ui.window().drive_window->lv_drives, 0);
             ui.click(ui.window().drive_window->btn_scan);
         },
         {"main_warning1"}, main_window_c::drive_page},
        {"drive Scan with no row after Refresh", true,
         [](window_under_test& ui) {
             ui.click_top_bar(2);
             // No row is clicked before Refresh, so Scan runs with nothing selected.
             ui.click(ui.window().drive_window->btn_refresh);
             ui.click(ui.window().drive_window->btn_scan);
         },
         {"scan_nosel_warning"}, main_window_c::drive_page},
    };
    // Each case builds its own window, so answers and asked keys never carry from one case to the
    // next; the window is destroyed at the end of each pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_under_test ui({disk}, c.start_up);
        c.steps(ui);
        EXPECT_EQ(ui.asked(), c.asked);
        EXPECT_EQ(ui.page(), c.page_after);
    }
}

// The disk is sized in cylinders: 64 GiB divided by the bytes of one cylinder, large enough that
// the search is still running when close() is called.
TEST(e2e_flow, closing_during_a_search_asks_first_and_then_ends_it) {
    test_support::scratch_dir dir;
    const std::string big = dir.file("big.img");
    partition_test::make_disk(big, 64ull * 1024 * 1024 * 1024 / (partition_test::cylinder_sectors * 512));
    window_under_test ui({big});
    ui.click_top_bar(2);
    ui.click(ui.window().drive_window->btn_scan);
    ASSERT_TRUE(ui.window().partition_window->search_running());

    // No must cancel the close: the window stays visible and the search goes on.
    ui.answer("quit_warning", QMessageBox::No);
    ui.window().close();
    EXPECT_EQ(ui.asked(), QStringList{"quit_warning"});
    EXPECT_TRUE(ui.window().isVisible());
    EXPECT_TRUE(ui.window().partition_window->search_running());

    // Yes lets the close go through, and the search object must have stopped by the time close()
    // returns.
    ui.answer("quit_warning", QMessageBox::Yes);
    ui.window().close();
    EXPECT_FALSE(ui.window().isVisible());
    EXPECT_FALSE(ui.window().partition_window->search().isRunning());
}

// The system asks the program to end (SIGTERM and the like) while a search runs and a box is
// open: the box is closed, nothing is asked, the search is ended and the window closes.
TEST(e2e_flow, a_system_quit_closes_an_open_box_and_ends_the_work_without_asking) {
    test_support::scratch_dir dir;
    const std::string big = dir.file("big.img");
    partition_test::make_disk(big, 64ull * 1024 * 1024 * 1024 / (partition_test::cylinder_sectors * 512));
    window_under_test ui({big});
    ui.click_top_bar(2);
    ui.click(ui.window().drive_window->btn_scan);
    ASSERT_TRUE(ui.window().partition_window->search_running());

    bool box_returned = false;
    // The zero-delay timer opens the box from inside the event loop that wait_for runs, so exec()
    // runs a nested loop; the 100 ms timer then asks the window to quit from within that nested
    // loop.
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Warning, "Tarnwell", "a question", QMessageBox::Yes | QMessageBox::No,
                        &ui.window());
        QTimer::singleShot(100, [&] { ui.window().quit_on_request(); });
        box.exec();
        box_returned = true;
    });
    EXPECT_TRUE(e2e::wait_for([&] { return !ui.window().isVisible(); }));
    // exec() returning shows the quit request closed the open box instead of being held behind it.
    EXPECT_TRUE(box_returned);
    EXPECT_TRUE(ui.asked().isEmpty());
    EXPECT_FALSE(ui.window().partition_window->search().isRunning());
}
