// The recovery page's threads: an engine held inside a read while it is abandoned is never met
// by the next scan, a scan-file load or the window's end; the worker's counts, message and stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "engines/raw_recovery.h"
#include "platform/test_seam.h"
#include "results/recovery_file.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
#include "tests/engines/engine_test_support.h"
#include "tests/results/page_test_support.h"
#include "tests/results/recovery_cases.h"
#include "tests/support/test_support.h"

namespace {

// What the test does once the held scan is abandoned. Each value takes its own branch: start a
// scan of another partition, open the saved scan file, or shut the window down.
enum class next_e { scan_another, open_scan_file, quit };

// One parameter set. `partition` picks the volume on disk 0 that is scanned first, `deep` is
// passed straight to `scan_volume`, and `name` becomes the suffix of the instantiated test's name.
struct thread_case_s {
    const char* name;
    int partition;
    bool deep;
    next_e next;
};

class recovery_page_threads : public ::testing::TestWithParam<thread_case_s> {};

}  // namespace

// The scan is slowed and then held at a closed read gate while its engine is running. It is then
// abandoned, and the case's next step follows. The checks confirm that this step neither replaces
// nor ends the held engine, and that each run's end is handled once after the gate opens.
TEST_P(recovery_page_threads, an_ending_engine_is_never_met_by_what_comes_next) {
    const auto& c = GetParam();
    page_test::application();
    auto disk = page_test::demo_disk();
    // Building the demo disk needs outside tools, so their absence skips the case instead of
    // failing it.
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    test_support::scratch_dir dir;
    // This scan file is written by a separate engine of its own, inside the block below. That
    // engine is gone before the page exists, so the page's engine is the only one reading the
    // disk.
    const QString saved = QString::fromStdString(dir.file("deep.sav"));
    {
        raw_recovery_c deep;
        ASSERT_TRUE(engine_test::scan(deep, disks.volume(0, 2)));
        ASSERT_EQ(deep.write_scan_file(saved.toStdString()), 0);
    }

    // The `open_file` answer is the path the page's open step receives; `open_scan_file` later
    // loads the deep scan saved above. An empty `shown` at the end means the page raised no
    // message.
    page_test::answers answers;
    answers.open_file = saved;
    auto page = std::make_unique<recovery_window_c>(nullptr);
    page->resize(900, 600);
    page->show();
    platform::test::set_read_delay(*disk, 20000);  // the scan lasts long enough to be caught
    ASSERT_EQ(page->scan_volume(disks.volume(0, c.partition), c.deep), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return page->active_engine()->isRunning(); }));  // past its check
    // The gate closes only after the engine is running. A read held here then belongs to the
    // engine itself, not to the check that runs before it.
    platform::test::close_read_gate(*disk);
    ASSERT_TRUE(engine_test::wait_until([&] { return platform::test::reads_held_at_gate(*disk) > 0; }));
    // Kept so the checks can show that the next step left this same engine in place.
    recovery_base_c* held = page->active_engine();
    page->abandon_scan();

    if (c.next == next_e::quit) {
        // The gate is opened from a timer, because `shutdown` does not return until the held
        // engine has ended. Opening it first would not exercise the wait; never opening it would
        // keep `shutdown` from returning.
        QTimer::singleShot(200, [&] { platform::test::open_read_gate(*disk); });
        page->shutdown();  // returns once the held engine has ended; the event loop ran meanwhile
        EXPECT_FALSE(held->isRunning());
        // Even on quit, the abandoned run's end is handled exactly once.
        EXPECT_EQ(page->end_handlings(), 1);
        page.reset();
        return;
    }
    // The next scan uses the other partition: a first scan of 1 or 3 is followed by 2, a scan of 2
    // by 1. It is never deep.
    if (c.next == next_e::scan_another)
        ASSERT_EQ(page->scan_volume(disks.volume(0, c.partition == 2 ? 1 : 2), false), 0);
    else
        ASSERT_EQ(page->open_scan_file(), 0);
    // Nothing has met the held engine: it is still the active one and its end is not handled.
    QCoreApplication::processEvents();
    // Neither step has replaced the held engine or marked its end while it is still inside the
    // read.
    EXPECT_EQ(page->active_engine(), held);
    EXPECT_TRUE(held->isRunning());
    EXPECT_EQ(page->end_handlings(), 0);

    // The delay is cleared so that the next run finishes quickly once the gate lets the held read
    // through.
    platform::test::set_read_delay(*disk, 0);
    platform::test::open_read_gate(*disk);
    ASSERT_TRUE(page_test::wait_for([&] { return page->end_handlings() == 2 && !page->scan_running(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->end_handlings(), 2);  // the abandoned run and the next, each once
    // The opened scan file came from `raw_recovery_c`, so it shows as `engine_deep`. Every second
    // scan here is expected to end as `engine_fat`, including the case that follows a deep scan of
    // partition 2 with partition 1.
    EXPECT_EQ(page->engine_kind(), c.next == next_e::open_scan_file ? engine_deep : engine_fat);
    EXPECT_GT(page->tree_model()->rowCount(), 0);  // the new results are shown
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
}

// Nine cases: three first scans (FAT, NTFS, deep) times three next steps. Each test is named by
// `thread_case_s::name`.
INSTANTIATE_TEST_SUITE_P(
    engines, recovery_page_threads,
    ::testing::Values(thread_case_s{"fat_then_scan", 1, false, next_e::scan_another},
                      thread_case_s{"fat_then_open", 1, false, next_e::open_scan_file},
                      thread_case_s{"fat_then_quit", 1, false, next_e::quit},
                      thread_case_s{"ntfs_then_scan", 3, false, next_e::scan_another},
                      thread_case_s{"ntfs_then_open", 3, false, next_e::open_scan_file},
                      thread_case_s{"ntfs_then_quit", 3, false, next_e::quit},
                      thread_case_s{"deep_then_scan", 2, true, next_e::scan_another},
                      thread_case_s{"deep_then_open", 2, true, next_e::open_scan_file},
                      thread_case_s{"deep_then_quit", 2, true, next_e::quit}),
    [](const auto& info) { return std::string(info.param.name); });

// The readability check before a scan reads the disk on a thread of its own: held inside a read,
// it keeps neither the window nor what comes next waiting, and nothing starts behind a check
// that was left.
TEST(recovery_page_check, a_check_held_in_a_read_never_holds_the_window) {
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    // After the held check: scan another volume, leave the page, or shut down. These are walked in
    // turn, each with a fresh window.
    enum class next_s { scan_another, leave, quit };
    for (next_s next : {next_s::scan_another, next_s::leave, next_s::quit}) {
        SCOPED_TRACE(static_cast<int>(next));
        page_test::answers answers;
        auto page = std::make_unique<recovery_window_c>(nullptr);
        page->resize(900, 600);
        page->show();
        // Closing the gate before `scan_volume` holds the readability check's own read, before any
        // engine has started.
        platform::test::close_read_gate(*disk);
        ASSERT_EQ(page->scan_volume(disks.volume(0, 1), false), 0);  // returns while the check is held
        ASSERT_TRUE(engine_test::wait_until([&] { return platform::test::reads_held_at_gate(*disk) > 0; }));
        EXPECT_TRUE(page->scan_running());
        // `scan_running` is already true while the engine has not started, because only the check
        // is running.
        EXPECT_FALSE(page->active_engine()->isRunning());
        if (next == next_s::quit) {
            QTimer::singleShot(200, [&] { platform::test::open_read_gate(*disk); });
            page->shutdown();
            // No engine ran behind the check, so after shutdown none is running and no end was
            // handled.
            EXPECT_FALSE(page->active_engine()->isRunning());
            EXPECT_EQ(page->end_handlings(), 0);
            page.reset();
            continue;
        }
        if (next == next_s::scan_another) {
            ASSERT_EQ(page->scan_volume(disks.volume(0, 3), false), 0);  // waits for the held check
        } else {
            page->abandon_scan();  // the user left the page
        }
        // Queued events run here, so a start that would wrongly follow the held check would show
        // in the next check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(page->active_engine()->isRunning());
        platform::test::open_read_gate(*disk);
        // Once the gate opens, the check's read returns and the scan state settles. That means
        // idle after leaving, or idle after the NTFS scan.
        ASSERT_TRUE(page_test::wait_for([&] { return !page->scan_running(); }));
        QCoreApplication::processEvents();
        const bool scanned = next == next_s::scan_another;
        EXPECT_EQ(page->end_handlings(), scanned ? 1 : 0);  // only the NTFS scan ran
        if (scanned) {
            EXPECT_EQ(page->engine_kind(), engine_ntfs);
        }
        // Results appear only when the second scan ran. Leaving the page shows no rows.
        EXPECT_EQ(page->tree_model()->rowCount() > 0, scanned);
        EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
    }
}

namespace {

// Takes the shared cases from `recovery_cases`: a plain run, one failing read, and a stop during a
// file.
class recovery_page_worker : public ::testing::TestWithParam<recovery_cases::case_s> {};

}  // namespace

TEST_P(recovery_page_worker, counts_says_how_many_failed_and_leaves_no_stopped_file) {
    using recovery_cases::case_e;
    const auto& c = GetParam();
    page_test::application();
    auto volume = recovery_cases::make_volume();
    // The volume is added as memory disk "cases" and then reached as "mem:cases" by every later
    // seam call.
    platform::test::add_memory_disk("cases", volume.disk);
    engine_test::attached_disks disks({"mem:cases"});
    page_test::answers answers;
    test_support::scratch_dir dir;
    answers.folder = QString::fromStdString(dir.file("out"));
    QDir().mkpath(answers.folder);

    auto page = std::make_unique<recovery_window_c>(nullptr);
    page->resize(900, 600);
    page->show();
    ASSERT_EQ(page->scan_volume(disks.volume(0, 0), false), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page->scan_running(); }));
    // Opening the first folder lists its three files. The rows are copied so their names are still
    // known after recovering.
    page_test::click_folder(*page, page->tree_model()->index(0, 0));
    ASSERT_EQ(page->result_rows().size(), 3);
    const auto rows = page->result_rows();

    // A 512-byte unreadable range at `bad_offset` makes a single read fail. The file `contents[1]`
    // is then expected to come out cut short.
    if (c.which == case_e::one_read_failing) platform::test::add_bad_range("mem:cases", volume.bad_offset, 512);
    // With the gate closed, the worker's first file read stops. The zero-delay timer runs once
    // `recover_all_rows` lets events run.
    if (c.which == case_e::stop_during_file) {
        platform::test::close_read_gate("mem:cases");
        QTimer::singleShot(0, [&] {
            // Quit while the worker is inside its first file.
            // Events run meanwhile: the folder's checks end on this thread before the worker starts.
            ASSERT_TRUE(page_test::wait_for([] { return platform::test::reads_held_at_gate("mem:cases") > 0; }));
            // The gate opens 100 ms into `shutdown`, so `shutdown` waits on a worker that is still
            // inside a read.
            QTimer::singleShot(100, [] { platform::test::open_read_gate("mem:cases"); });
            page->shutdown();
        });
    }
    ASSERT_TRUE(page_test::recover_all_rows(*page));
    QCoreApplication::processEvents();

    recovery_file_c* worker = page->worker();
    // `written`, `failed` and `stopped` come from the worker itself. They are compared with the
    // counts the shared case expects.
    EXPECT_EQ(worker->written(), c.written);
    EXPECT_EQ(worker->failed(), c.failed);
    EXPECT_EQ(worker->stopped(), c.stopped);
    // A stop during the first file leaves nothing on disk. The target folder is not opened and no
    // message is shown.
    if (c.which == case_e::stop_during_file) {
        EXPECT_TRUE(page_test::files_below(answers.folder).empty());
        EXPECT_TRUE(answers.opened.isEmpty());
        EXPECT_TRUE(answers.shown.isEmpty());
        return;
    }
    EXPECT_EQ(answers.opened, QStringList{answers.folder});
    if (c.which == case_e::one_read_failing) {
        // One failed file raises exactly the failed-count message, and its extra text carries the
        // count 1.
        ASSERT_EQ(answers.shown, QStringList{"recovery_failed_count"});
        EXPECT_TRUE(answers.extras[0].contains("1"));
    } else {
        EXPECT_TRUE(answers.shown.isEmpty());
    }
    auto files = page_test::files_below(answers.folder);
    for (size_t i = 0; i < 3; ++i) {
        const QByteArray want(reinterpret_cast<const char*>(volume.contents[i].data()),
                              static_cast<qsizetype>(volume.contents[i].size()));
        const QByteArray got = files[rows[static_cast<qsizetype>(i)].name];
        // The file behind the bad range is kept: it is a nonempty prefix of the real contents and
        // shorter than them. Every other file must match byte for byte.
        if (c.which == case_e::one_read_failing && i == 1)
            EXPECT_TRUE(!got.isEmpty() && want.startsWith(got) && got.size() < want.size());
        else
            EXPECT_EQ(got, want) << rows[static_cast<qsizetype>(i)].name.toStdString();
    }
}

// Each case's `name` becomes the instantiated test's name suffix.
INSTANTIATE_TEST_SUITE_P(cases, recovery_page_worker, ::testing::ValuesIn(recovery_cases::cases()),
                         [](const auto& info) { return std::string(info.param.name); });
