// The partition search and repair, end to end: drive page, search, list, Repair, and what
// lands on the disk image.
#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>
#include <thread>

#include "app/main_window.h"
#include "devices/drive_window.h"
#include "partition/partition_window.h"
#include "platform/test_seam.h"
#include "tests/e2e/e2e_window.h"
#include "tests/partition/partition_test_disks.h"
#include "tests/support/test_support.h"

namespace {

using e2e::window_under_test;

void wipe_sector_zero(const std::string& image) {
    partition_test::write_sector(image, 0, partition_test::sector_bytes{});
}

std::vector<uint64_t> shown_starts(window_under_test& ui) {
    std::vector<uint64_t> starts;
    for (const auto& partition : ui.window().partition_window->shown_partitions()) starts.push_back(partition.start_sector);
    return starts;
}

// Top bar 2, the drive of the given row, Scan; waits for the search to end.
void search_drive(window_under_test& ui, int row) {
    ui.click_top_bar(2);
    ASSERT_EQ(ui.page(), main_window_c::drive_page);
    ui.click_row(ui.window().drive_window->lv_drives, row);
    ui.click(ui.window().drive_window->btn_scan);
    ASSERT_EQ(ui.page(), main_window_c::partition_page);
}

bool search_ended(window_under_test& ui) {
    return e2e::wait_for([&] { return !ui.window().partition_window->search_running(); });
}

bool repair_ended(window_under_test& ui) {
    return e2e::wait_for([&] { return !ui.window().partition_window->repair_running(); });
}

}  // namespace

TEST(e2e_partition, a_wiped_table_is_found_and_written_back_to_the_disk_that_was_named) {
    test_support::scratch_dir dir;
    e2e::in_folder folder(dir.path());
    const std::string image = e2e::demo_disk_copy(dir.file("wiped.img"));
    wipe_sector_zero(image);
    window_under_test ui({image});
    search_drive(ui, 1);
    ASSERT_TRUE(search_ended(ui));
    EXPECT_EQ(shown_starts(ui), (std::vector<uint64_t>{2048, 124928}));  // FAT32 and NTFS

    ui.answer("partition_query", QMessageBox::Yes);
    ui.click(ui.window().partition_window->btn_repair);
    ASSERT_TRUE(repair_ended(ui));
    EXPECT_EQ(ui.asked(), (QStringList{"partition_query", "partition_finished"}));
    EXPECT_TRUE(ui.last_text("partition_query").contains(QString::fromStdString(image)));

    std::string out;
    ASSERT_EQ(test_support::run_command("sfdisk -d '" + image + "'", &out), 0);
    EXPECT_NE(out.find("start=        2048, size=       81920, type=c"), std::string::npos) << out;
    EXPECT_NE(out.find("start=      124928, size=       65536, type=7"), std::string::npos) << out;
    ASSERT_EQ(test_support::run_command("blkid -p -o value -s TYPE -O 1048576 '" + image + "'", &out), 0);
    EXPECT_EQ(out, "vfat\n");
    ASSERT_EQ(test_support::run_command("blkid -p -o value -s TYPE -O " + std::to_string(124928 * 512) + " '" + image + "'", &out), 0);
    EXPECT_EQ(out, "ntfs\n");
}

TEST(e2e_partition, repair_after_a_search_that_found_nothing_writes_nothing) {
    test_support::scratch_dir dir;
    e2e::in_folder folder(dir.path());
    const std::string image = dir.file("blank.img");
    partition_test::make_disk(image, 8);
    window_under_test ui({image});
    search_drive(ui, 1);
    ASSERT_TRUE(search_ended(ui));
    ui.answer("partition_query", QMessageBox::Yes);
    ui.click(ui.window().partition_window->btn_repair);
    ASSERT_TRUE(repair_ended(ui));
    EXPECT_EQ(ui.asked(), QStringList{"partition_nothing_found"});
    EXPECT_EQ(partition_test::read_sector(image, 0), partition_test::sector_bytes{});
}

TEST(e2e_partition, a_second_search_replaces_the_first_and_repair_writes_the_second_disk) {
    test_support::scratch_dir dir;
    e2e::in_folder folder(dir.path());
    // A: large and sparse, with one NTFS partition near its start, so its search still runs.
    const std::string a = dir.file("a.img");
    partition_test::make_disk(a, 64ull * 1024 * 1024 * 1024 / (partition_test::cylinder_sectors * 512));
    partition_test::write_sector(a, 4096, partition_test::ntfs_boot_sector(4095));
    const auto a_before = test_support::read_file_range(a, 0, 1 << 20);
    const std::string b = e2e::demo_disk_copy(dir.file("b.img"));
    wipe_sector_zero(b);

    window_under_test ui({a, b});
    search_drive(ui, 1);
    ASSERT_TRUE(e2e::wait_for([&] { return shown_starts(ui) == std::vector<uint64_t>{4096}; }));
    ASSERT_TRUE(ui.window().partition_window->search_running());
    // The top bar leaves the search running; Scan on B replaces it.
    search_drive(ui, 2);
    ASSERT_TRUE(search_ended(ui));
    EXPECT_EQ(shown_starts(ui), (std::vector<uint64_t>{2048, 124928}));

    ui.answer("partition_query", QMessageBox::Yes);
    ui.click(ui.window().partition_window->btn_repair);
    ASSERT_TRUE(repair_ended(ui));
    EXPECT_TRUE(ui.last_text("partition_query").contains(QString::fromStdString(b)));
    EXPECT_EQ(ui.asked().last(), "partition_finished");
    std::string out;
    ASSERT_EQ(test_support::run_command("sfdisk -d '" + b + "'", &out), 0);
    EXPECT_NE(out.find("start=        2048"), std::string::npos) << out;
    EXPECT_EQ(test_support::read_file_range(a, 0, 1 << 20), a_before);
}

// Writing the table reads and writes the drive: held in a read there (a drive that does not
// answer), the window goes on with Repair and Start disabled. The result is said when the write
// ends; a quit meanwhile waits for it, so the table on the disk is whole either way.
TEST(e2e_partition, a_repair_held_by_a_hanging_drive_never_holds_the_window) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "wait");
        test_support::scratch_dir dir;
        e2e::in_folder folder(dir.path());
        const std::string image = e2e::demo_disk_copy(dir.file("wiped.img"));
        wipe_sector_zero(image);
        window_under_test ui({image});
        search_drive(ui, 1);
        ASSERT_TRUE(search_ended(ui));
        partition_window_c& page = *ui.window().partition_window;
        ui.answer("partition_query", QMessageBox::Yes);
        platform::test::close_read_gate(image);
        // Opens the gate on its own after a while: a write on the window's thread fails the
        // test instead of hanging it.
        std::promise<void> test_done;
        std::thread watchdog([image, done = test_done.get_future()] {
            if (done.wait_for(std::chrono::seconds(15)) == std::future_status::timeout)
                platform::test::open_read_gate(image);
        });
        ui.click(page.btn_repair);  // returns while the write is held
        EXPECT_TRUE(page.repair_running());
        EXPECT_TRUE(e2e::wait_for([&] { return platform::test::reads_held_at_gate(image) > 0; }));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        EXPECT_TRUE(e2e::wait_for([&] { return ticks >= 3; }));  // the window's loop runs
        EXPECT_FALSE(page.btn_repair->isEnabled());
        EXPECT_FALSE(page.btn_stop->isEnabled());
        EXPECT_EQ(ui.asked(), QStringList{"partition_query"});
        if (quit) {
            QTimer::singleShot(200, [&] { platform::test::open_read_gate(image); });
            ui.window().close();
            EXPECT_FALSE(ui.window().isVisible());
            EXPECT_FALSE(page.repair_running());
            EXPECT_EQ(ui.asked(), QStringList{"partition_query"});  // nothing asked or said on the way out
        } else {
            platform::test::open_read_gate(image);
            EXPECT_TRUE(repair_ended(ui));
            EXPECT_EQ(ui.asked(), (QStringList{"partition_query", "partition_finished"}));
            EXPECT_TRUE(page.btn_repair->isEnabled());
        }
        test_done.set_value();
        watchdog.join();
        std::string out;
        ASSERT_EQ(test_support::run_command("sfdisk -d '" + image + "'", &out), 0);
        EXPECT_NE(out.find("start=        2048, size=       81920, type=c"), std::string::npos) << out;
    }
}
