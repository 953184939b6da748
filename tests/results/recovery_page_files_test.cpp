// Saving and opening scan files through the page: every failure is said, a cancel is silent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>

#include "engines/raw_recovery.h"
#include "platform/volumes.h"
#include "results/recovery_table.h"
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
    } else {
        answers.open_file = answer;
        EXPECT_EQ(page.open_scan_file(), *c.message || answer.isEmpty() ? -1 : 0);
    }
    EXPECT_EQ(answers.shown, *c.message ? QStringList{c.message} : QStringList{});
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

// A folder that takes no new file, or that holds the disk being read, is refused before the
// worker starts, with the folder and the reason named.
TEST(recovery_page_folder, a_folder_files_cannot_go_into_is_refused_before_any_file) {
    page_test::application();
    auto disk = page_test::demo_disk();
    if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
    engine_test::attached_disks disks({*disk});
    page_test::answers answers;
    recovery_window_c page(nullptr);
    page.resize(900, 600);
    page.show();
    ASSERT_EQ(page.scan_volume(disks.volume(0, 2), true), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    for (const QModelIndex& folder : page_test::tree_indexes(page))
        if (page.result_rows().isEmpty()) page_test::click_folder(page, folder);
    ASSERT_FALSE(page.result_rows().isEmpty());
    QTest::mouseClick(page.header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));  // tick every row
    ASSERT_TRUE(page.header()->check_all_state());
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
        page.findChild<QPushButton*>("btn_recovery")->click();  // the box is answered before click returns
        EXPECT_EQ(answers.shown, QStringList{"recovery_folder_refused_warning"});
        EXPECT_TRUE(answers.extras.value(0).contains(c.reason)) << answers.extras.value(0).toStdString();
    }
    EXPECT_EQ(page.worker(), nullptr);
    EXPECT_TRUE(answers.opened.isEmpty());
}
