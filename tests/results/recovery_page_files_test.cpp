// Saving and opening scan files through the page: every failure is said, a cancel is silent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engines/raw_recovery.h"
#include "platform/test_seam.h"
#include "platform/volumes.h"
#include "results/recovery_table.h"
#include "results/tree_model.h"
#include "results/recovery_window.h"
#include "tests/engines/engine_test_support.h"
#include "tests/results/page_test_support.h"
#include "tests/support/test_support.h"

namespace {

enum class action_e { save, open };

struct file_case_s {
    const char* name;
    action_e action;
    bool deep_results;      // a deep scan ran before the save
    const char* file;       // dialog answer, relative to the scratch folder ("" = cancel)
    const char* message;    // the one message expected ("" = none)
    bool two_disks = false; // the demo disk twice (cloned)
};

class recovery_page_files : public ::testing::TestWithParam<file_case_s> {};

// A scan file of the demo disk's FAT16 volume (saved by the engine), a truncated copy, and one
// naming a volume that is not there.
void make_files(const engine_test::attached_disks& disks, const QString& dir) {
    raw_recovery_c deep;
    ASSERT_TRUE(engine_test::scan(deep, disks.volume(0, 2)));
    ASSERT_EQ(deep.write_scan_file((dir + "/good.sav").toStdString()), 0);
    QFile good(dir + "/good.sav");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QFile truncated(dir + "/truncated.sav");
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(bytes.left(300));
    QByteArray elsewhere = bytes;
    const QByteArray other = "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}";
    elsewhere.replace(0, 256, other + QByteArray(256 - other.size(), '\0'));
    QFile missing(dir + "/missing.sav");
    ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
    missing.write(elsewhere);
    // Saved before a clone of the disk was attached: it names what both volumes now share.
    platform::volume_info_s info;
    ASSERT_TRUE(platform::find_volume(disks.volume(0, 2).volume_name.toStdString(), info));
    if (info.shared_volume_name.empty()) return;
    QByteArray shared_bytes = bytes;
    QByteArray shared = QByteArray::fromStdString(info.shared_volume_name);
    shared.chop(1);  // the file holds the name without its trailing separator
    shared_bytes.replace(0, 256, shared + QByteArray(256 - shared.size(), '\0'));
    QFile shared_file(dir + "/shared.sav");
    ASSERT_TRUE(shared_file.open(QIODevice::WriteOnly));
    shared_file.write(shared_bytes);
}

}  // namespace

TEST_P(recovery_page_files, failures_are_said_and_a_cancel_is_silent) {
    const auto& c = GetParam();
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    test_support::scratch_dir dir;
    const QString folder = QString::fromStdString(dir.path());
    std::vector<std::string> paths{*disk};
    if (c.two_disks) {
        paths.push_back(dir.file("clone.img"));
        ASSERT_EQ(test_support::run_command("cp --sparse=always '" + *disk + "' '" + paths[1] + "'"), 0);
    }
    engine_test::attached_disks disks(paths);
    make_files(disks, folder);

    page_test::answers answers;
    recovery_window_c page(nullptr);
    page.resize(900, 600);
    page.show();
    ASSERT_EQ(page.scan_volume(disks.volume(0, 2), c.deep_results), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    answers.shown.clear();

    const QString answer = *c.file ? folder + "/" + c.file : QString();
    if (c.action == action_e::save) {
        answers.save_file = answer;
        QMetaObject::invokeMethod(&page, "on_save_result_clicked");
        ASSERT_TRUE(page_test::wait_for([&] { return !page.save_running(); }));
        QCoreApplication::processEvents();
    } else {
        answers.open_file = answer;
        // The file is read on a thread; what is wrong with it is said when the read ends.
        EXPECT_EQ(page.open_scan_file(), answer.isEmpty() ? -1 : 0);
        ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(page.engine_kind() == engine_deep && page.tree_model()->rowCount() > 0, !*c.message && !answer.isEmpty());
    }
    EXPECT_EQ(answers.shown, *c.message ? QStringList{c.message} : QStringList{});
    if (c.action == action_e::save && *c.message)  // the file and why
        EXPECT_TRUE(answers.extras.value(0).startsWith(answer + ": ") && answers.extras.value(0).size() > answer.size() + 2)
            << answers.extras.value(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    cases, recovery_page_files,
    ::testing::Values(file_case_s{"save_empty_table", action_e::save, false, "empty.sav", "save_failed_warning"},
                      file_case_s{"save_unwritable_folder", action_e::save, true, "no/such/folder/x.sav",
                                  "save_failed_warning"},
                      file_case_s{"save_cancelled", action_e::save, true, "", ""},
                      file_case_s{"open_truncated_file", action_e::open, false, "truncated.sav",
                                  "open_not_scan_file_warning"},
                      file_case_s{"open_missing_volume", action_e::open, false, "missing.sav",
                                  "open_volume_missing_warning"},
                      file_case_s{"open_two_matching_volumes", action_e::open, false, "shared.sav",
                                  "open_volume_ambiguous_warning", true},
                      file_case_s{"open_cancelled", action_e::open, false, "", ""},
                      file_case_s{"open_good_file", action_e::open, false, "good.sav", ""}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A deep scan of the demo disk's FAT16 volume on a shown page, every row of a folder ticked.
void scan_and_tick(recovery_window_c& page, const volume_item_s& volume) {
    page.resize(900, 600);
    page.show();
    ASSERT_EQ(page.scan_volume(volume, true), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    for (const QModelIndex& folder : page_test::tree_indexes(page))
        if (page.result_rows().isEmpty()) page_test::click_folder(page, folder);
    ASSERT_FALSE(page.result_rows().isEmpty());
    QTest::mouseClick(page.header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));  // tick every row
    ASSERT_TRUE(page.header()->check_all_state());
}

// Opens a write gate after a while on its own: code that waited for the gate on the window's
// thread fails the test instead of hanging it.
struct gate_watchdog {
    explicit gate_watchdog(std::string folder) : folder_(std::move(folder)) {
        thread_ = std::thread([this] {
            std::unique_lock guard(lock_);
            if (!done_cv_.wait_for(guard, std::chrono::seconds(20), [this] { return done_; }))
                platform::test::open_write_gate(folder_);
        });
    }
    ~gate_watchdog() {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
        platform::test::open_write_gate(folder_);
    }
    std::string folder_;
    std::mutex lock_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

enum class then_e { go_on, leave, quit };

}  // namespace

// A folder that takes no new file, or that holds the disk being read, is refused before the
// worker starts, with the folder and the reason named.
TEST(recovery_page_folder, a_folder_files_cannot_go_into_is_refused_before_any_file) {
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    page_test::answers answers;
    recovery_window_c page(nullptr);
    scan_and_tick(page, disks.volume(0, 2));
    const struct {
        QString folder;
        const char* reason;
    } cases[] = {
        {"/proc", "cannot write in /proc"},  // not even root makes files there
        {QFileInfo(QString::fromStdString(*disk)).absolutePath(), "a disk being read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        answers.shown.clear();
        answers.extras.clear();
        answers.folder = c.folder;
        page.findChild<QPushButton*>("btn_recovery")->click();
        ASSERT_TRUE(page_test::wait_for([&] { return !page.folder_check_running(); }));
        EXPECT_EQ(answers.shown, QStringList{"recovery_folder_refused_warning"});
        EXPECT_TRUE(answers.extras.value(0).contains(c.reason)) << answers.extras.value(0).toStdString();
    }
    EXPECT_EQ(page.worker(), nullptr);
    EXPECT_TRUE(answers.opened.isEmpty());
}

// The folder check makes a file in the folder: on a stalled disk it waits, and the window with
// it must not. Meanwhile Recover is disabled; what follows the check happens only if the rows
// are still there (go on), never after the page was left or the program quit.
TEST(recovery_page_folder, a_folder_check_held_by_a_stalled_disk_never_holds_the_window) {
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    for (then_e then : {then_e::go_on, then_e::leave, then_e::quit}) {
        SCOPED_TRACE(static_cast<int>(then));
        test_support::scratch_dir dir;
        const std::string out = dir.file("out");
        QDir().mkpath(QString::fromStdString(out));
        page_test::answers answers;
        answers.folder = QString::fromStdString(out);
        auto page = std::make_unique<recovery_window_c>(nullptr);
        scan_and_tick(*page, disks.volume(0, 2));
        answers.shown.clear();
        platform::test::close_write_gate(out);
        gate_watchdog watchdog(out);
        QPushButton* recover = page->findChild<QPushButton*>("btn_recovery");
        recover->click();  // returns with the check held
        EXPECT_TRUE(page->folder_check_running());
        ASSERT_TRUE(page_test::wait_for([&] { return platform::test::writes_held_at_gate(out) > 0; }));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        ASSERT_TRUE(page_test::wait_for([&] { return ticks >= 3; }));  // the window's loop runs
        EXPECT_FALSE(recover->isEnabled());
        EXPECT_EQ(page->worker(), nullptr);
        if (then == then_e::quit) {
            QTimer::singleShot(200, [&] { platform::test::open_write_gate(out); });
            page->shutdown();
            EXPECT_FALSE(page->folder_check_running());
            EXPECT_EQ(page->worker(), nullptr);
            page.reset();
            EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
            continue;
        }
        if (then == then_e::leave) {  // as the main window leaves the page
            page->abandon_scan();
            page->clear_results();
        }
        platform::test::open_write_gate(out);
        ASSERT_TRUE(page_test::wait_for([&] { return !page->folder_check_running(); }));
        EXPECT_TRUE(recover->isEnabled());
        if (then == then_e::go_on) {
            ASSERT_TRUE(page_test::wait_for([&] { return page->worker() && !page->recovery_running(); }));
            EXPECT_FALSE(page_test::files_below(QString::fromStdString(out)).empty());
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(page->worker(), nullptr);
        }
        EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
    }
}

// Saving writes on a thread: the window runs while the file waits at a stalled disk, Save is
// disabled meanwhile, and the file is whole once the save (or a quit, which waits for it) ends.
TEST(recovery_page_save, a_save_held_by_a_stalled_disk_never_holds_the_window) {
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    for (then_e then : {then_e::go_on, then_e::leave, then_e::quit}) {
        SCOPED_TRACE(static_cast<int>(then));
        test_support::scratch_dir dir;
        page_test::answers answers;
        answers.save_file = QString::fromStdString(dir.file("result.sav"));
        auto page = std::make_unique<recovery_window_c>(nullptr);
        scan_and_tick(*page, disks.volume(0, 2));
        answers.shown.clear();
        raw_recovery_c* deep = static_cast<raw_recovery_c*>(page->active_engine());
        const std::vector<uint8_t> expected = deep->scan_file_bytes();
        platform::test::close_write_gate(dir.path());
        gate_watchdog watchdog(dir.path());
        QPushButton* save = page->findChild<QPushButton*>("btn_filter");
        save->click();  // returns with the file held
        EXPECT_TRUE(page->save_running());
        ASSERT_TRUE(page_test::wait_for([&] { return platform::test::writes_held_at_gate(dir.path()) > 0; }));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_FALSE(QFile::exists(answers.save_file));
        if (then == then_e::quit) {
            QTimer::singleShot(200, [&] { platform::test::open_write_gate(dir.path()); });
            page->shutdown();
            EXPECT_FALSE(page->save_running());
            page.reset();
        } else {
            if (then == then_e::leave) {  // the file is the user's: it is written all the same
                page->abandon_scan();
                page->clear_results();
            }
            platform::test::open_write_gate(dir.path());
            ASSERT_TRUE(page_test::wait_for([&] { return !page->save_running(); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(save->isEnabled());
        }
        QFile saved(answers.save_file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<qsizetype>(expected.size())));
        EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
    }
}
