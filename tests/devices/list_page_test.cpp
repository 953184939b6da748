// What the volume and drive pages share, for both pages: a Refresh clicked while one runs does
// nothing and the page comes back once, with the new list and no row current; a page destroyed
// while its worker runs waits for it instead of destroying its running thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "devices/drive_window.h"
#include "devices/page_worker.h"
#include "devices/volume_window.h"
#include "platform/test_seam.h"
#include "tests/support/test_support.h"

namespace {

struct page_case_s {
    const char* name;
    std::function<list_page_c*(QWidget* main_window)> make;
    std::function<void(list_page_c*)> refresh;
    std::function<QListView*(list_page_c*)> list;
    std::function<QPushButton*(list_page_c*)> refresh_button;
    std::function<int()> list_size;
};

const page_case_s page_cases[] = {
    {"volume page", [](QWidget* w) { return new volume_window_c(w); },
     [](list_page_c* p) { static_cast<volume_window_c*>(p)->refresh_volumes(); },
     [](list_page_c* p) { return static_cast<volume_window_c*>(p)->lv_volumes; },
     [](list_page_c* p) { return static_cast<volume_window_c*>(p)->btn_refresh; },
     [] { return static_cast<int>(volume_list().size()); }},
    {"drive page", [](QWidget* w) { return new drive_window_c(w); },
     [](list_page_c* p) { static_cast<drive_window_c*>(p)->refresh_drives(); },
     [](list_page_c* p) { return static_cast<drive_window_c*>(p)->lv_drives; },
     [](list_page_c* p) { return static_cast<drive_window_c*>(p)->btn_refresh; },
     [] { return static_cast<int>(drive_list().size()); }},
};

bool wait_for(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The main window the pages' buttons are connected to: only its slots' names matter here.
class fake_main_window_c : public QWidget {
    Q_OBJECT
public slots:
    void on_click_volume_scan() {}
    void on_click_volume_back() {}
    void on_click_volume_refresh() {}
    void on_click_drive_scan() {}
    void on_click_drive_back() {}
    void on_click_drive_refresh() {}
};

class list_page_test : public ::testing::Test {
protected:
    void SetUp() override {
        // One disk without a partition table: one volume, one drive.
        const std::string disk = dir_.file("disk.img");
        std::ofstream(disk).close();
        std::filesystem::resize_file(disk, 4 << 20);
        platform::test::set_disk_list(std::vector<std::string>{disk});
    }
    void TearDown() override { platform::test::set_disk_list(std::nullopt); }

    test_support::scratch_dir dir_;
    fake_main_window_c main_window_;
};

}  // namespace

TEST_F(list_page_test, a_refresh_clicked_while_one_runs_does_nothing_and_the_page_comes_back_once) {
    for (const page_case_s& c : page_cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<list_page_c> page(c.make(&main_window_));
        int ended = 0;
        QObject::connect(page.get(), &list_page_c::refresh_ended, [&] { ++ended; });
        c.refresh(page.get());
        c.refresh(page.get());  // the first one's end waits for this thread's event loop
        EXPECT_TRUE(page->refresh_running());
        EXPECT_FALSE(c.list(page.get())->isEnabled());
        EXPECT_FALSE(c.refresh_button(page.get())->isEnabled());
        EXPECT_FALSE(c.list(page.get())->currentIndex().isValid());

        ASSERT_TRUE(wait_for([&] { return !page->refresh_running(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(c.list(page.get())->isEnabled());
        EXPECT_TRUE(c.refresh_button(page.get())->isEnabled());
        ASSERT_NE(c.list(page.get())->model(), nullptr);
        EXPECT_EQ(c.list(page.get())->model()->rowCount(), c.list_size());
        EXPECT_EQ(c.list_size(), 2);  // the heading and the one disk's volume or drive
        EXPECT_FALSE(c.list(page.get())->currentIndex().isValid());
    }
}

// The page's worker is held inside a job (no disk read of the enumeration can be held for both
// pages); the page goes meanwhile and must wait for the job instead of destroying its thread.
TEST_F(list_page_test, a_page_destroyed_while_its_worker_runs_waits_for_it) {
    for (const page_case_s& c : page_cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<list_page_c> page(c.make(&main_window_));
        page_worker_c* worker = page->findChild<page_worker_c*>();
        ASSERT_NE(worker, nullptr);
        std::atomic<bool> inside{false}, released{false}, ended_after_release{false};
        ASSERT_TRUE(worker->start(
            [&] {
                inside = true;
                while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ended_after_release = true;
            },
            [] {}));
        ASSERT_TRUE(wait_for([&] { return inside.load(); }));
        c.refresh(page.get());  // a worker that runs takes no second job
        EXPECT_TRUE(c.list(page.get())->isEnabled());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
        });
        page.reset();  // destroying the running thread would abort the test program
        EXPECT_TRUE(ended_after_release);
        release.join();
        QCoreApplication::processEvents();  // the worker's queued end must not reach the page
    }
}

#include "list_page_test.moc"
