// The recovery page from end to end on the demo disk, offscreen: scans of each kind recover
// their ticked files byte-exact; a deep scan saved and reopened shows the same rows; previews.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <set>

#include "app/main_window.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "skin/language.h"
#include "results/tree_model.h"
#include "tests/engines/engine_test_support.h"
#include "tests/results/page_test_support.h"
#include "tests/support/test_support.h"
#include "tools/demo/demo_samples.h"

namespace {

// partition indexes the demo disk's volumes through disks_->volume(0, partition), deep picks a
// deep scan, and name becomes the test's suffix.
struct scan_case_s {
    const char* name;
    int partition;
    bool deep;
};

class recovery_page_e2e : public ::testing::TestWithParam<scan_case_s> {
protected:
    // Each test attaches the demo disk afresh, and is skipped when the tools that build it are
    // absent.
    void SetUp() override {
        page_test::application();
        auto disk = page_test::demo_disk();
        if (!disk) GTEST_SKIP() << "mkfs.fat, mtools or sfdisk absent: no demo disk";
        disks_ = std::make_unique<engine_test::attached_disks>(std::vector<std::string>{*disk});
    }
    // The real page inside an offscreen main window, shown.
    recovery_window_c& shown_page() {
        // A new main window is made on every call, so each test gets a page with no earlier
        // results.
        window_ = std::make_unique<main_window_c>();
        window_->resize(900, 650);
        window_->show();
        window_->show_page(main_window_c::recovery_page);
        return *window_->recovery_window;
    }
    // Declared before window_, so the window is destroyed before the disks are detached.
    std::unique_ptr<engine_test::attached_disks> disks_;
    std::unique_ptr<main_window_c> window_;
};

QByteArray bytes(const std::vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// Scans and waits for the end; false on a refusal or a timeout.
bool scan(recovery_window_c& page, const volume_item_s& volume, bool deep) {
    // The && means a refused scan returns false at once instead of waiting for the timeout.
    return page.scan_volume(volume, deep) == 0 && page_test::wait_for([&] { return !page.scan_running(); });
}

// Every folder's rows ticked and recovered into target/<n>; the rows seen, by folder path.
std::map<QString, QList<recovery_item_s>> recover_everything(recovery_window_c& page, page_test::answers& answers,
                                                             const QString& target) {
    std::map<QString, QList<recovery_item_s>> seen;
    int n = 0;
    // Folders without rows are skipped, so n counts only recovered folders and each one's files
    // land in a separate numbered folder.
    for (const QModelIndex& index : page_test::tree_indexes(page)) {
        page_test::click_folder(page, index);
        if (page.result_rows().isEmpty()) continue;
        // Rows are keyed by the folder's full tree path, so two folders sharing a name stay apart.
        seen[page.tree_model()->tree().path_of(page.tree_model()->node_of(index))] = page.result_rows();
        answers.folder = target + "/" + QString::number(n++);
        QDir().mkpath(answers.folder);
        // EXPECT rather than ASSERT, so one failed folder does not stop the rest from being
        // recovered.
        EXPECT_TRUE(page_test::recover_all_rows(page));
    }
    return seen;
}

}  // namespace

TEST_P(recovery_page_e2e, a_scan_recovers_its_ticked_files_byte_exact) {
    const auto& c = GetParam();
    page_test::answers answers;
    recovery_window_c& page = shown_page();
    ASSERT_TRUE(scan(page, disks_->volume(0, c.partition), c.deep));
    // The end of the scan is handled exactly once.
    EXPECT_EQ(page.end_handlings(), 1);
    // answers.shown records each message box; none may appear on a good scan.
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();

    test_support::scratch_dir dir;
    const QString target = QString::fromStdString(dir.file("out"));
    auto seen = recover_everything(page, answers, target);
    auto written = page_test::files_below(target);
    size_t rows = 0;
    for (const auto& [path, list] : seen) rows += static_cast<size_t>(list.size());
    // Each row must give one file, so the files written equal the rows summed over all folders.
    EXPECT_EQ(written.size(), rows);
    // One opening is recorded per folder recovered.
    EXPECT_EQ(answers.opened.size(), static_cast<qsizetype>(seen.size()));

    std::multiset<QByteArray> contents;
    for (const auto& [path, data] : written) contents.insert(data);
    std::multiset<QByteArray> expected;
    // A deep scan must find every sample, live or deleted; a normal scan is only held to the
    // deleted ones.
    for (const auto& sample : demo::samples(c.partition))
        if (c.deep || sample.deleted) expected.insert(bytes(sample.data));
    if (c.deep) {
        EXPECT_EQ(contents, expected);  // exactly the real-format files, live and deleted
    } else {
        // The normal scan may list more rows than the deleted samples, so each deleted sample only
        // has to appear exactly once among the files written.
        for (const auto& data : expected) EXPECT_EQ(contents.count(data), 1u) << "a deleted sample is missing";
    }
}

// Four volumes of the demo disk (1 FAT32, 2 FAT16, 3 NTFS, 4 exFAT), each scanned both normally
// and deeply.
INSTANTIATE_TEST_SUITE_P(demo_disk, recovery_page_e2e,
                         ::testing::Values(scan_case_s{"fat32", 1, false}, scan_case_s{"fat16", 2, false},
                                           scan_case_s{"ntfs", 3, false}, scan_case_s{"fat32_deep", 1, true},
                                           scan_case_s{"fat16_deep", 2, true}, scan_case_s{"ntfs_deep", 3, true},
                                           scan_case_s{"exfat", 4, false}, scan_case_s{"exfat_deep", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reuses the fixture's SetUp and shown_page for tests that take no parameter.
class recovery_page_flows : public recovery_page_e2e {};

TEST_F(recovery_page_flows, a_deep_scan_saved_and_reopened_shows_the_same_rows) {
    page_test::answers answers;
    recovery_window_c& page = shown_page();
    ASSERT_TRUE(scan(page, disks_->volume(0, 2), true));
    // Rows are reduced to "name size" per folder label, so the reopened scan is compared on what
    // the user sees.
    auto rows_by_folder = [&] {
        std::map<QString, QStringList> rows;
        for (const QModelIndex& index : page_test::tree_indexes(page)) {
            page_test::click_folder(page, index);
            for (const auto& row : page.result_rows())
                rows[index.data().toString()].append(row.name + " " + QString::number(row.size));
        }
        return rows;
    };
    const auto before = rows_by_folder();
    ASSERT_EQ(before.size(), 4u);  // jpg, png, pdf, zip

    test_support::scratch_dir dir;
    // The click on "btn_filter" starts the save, whose dialog answer is this name.
    answers.save_file = QString::fromStdString(dir.file("result"));  // no suffix: ".sav" is added
    page.findChild<QPushButton*>("btn_filter")->click();
    ASSERT_TRUE(page_test::wait_for([&] { return !page.save_running(); }));
    ASSERT_TRUE(QFile::exists(answers.save_file + ".sav"));
    // Clearing first means the rows compared afterwards can only come from the reopened file.
    page.clear_results();

    answers.open_file = answers.save_file + ".sav";
    // 0 means the open was accepted; the file is read on a thread, hence the wait on scan_running.
    ASSERT_EQ(page.open_scan_file(), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    EXPECT_EQ(rows_by_folder(), before);
    // A reopened scan shows a full bar and deep-scan progress text, as a finished deep scan would.
    EXPECT_DOUBLE_EQ(page.bar_value(), 1.0);
    EXPECT_TRUE(page.progress_text().startsWith(lookup_text("raw_progress")));
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
}

TEST_F(recovery_page_flows, previews_pictures_and_text_from_a_private_copy) {
    page_test::answers answers;
    recovery_window_c& page = shown_page();
    ASSERT_TRUE(scan(page, disks_->volume(0, 2), false));
    // Looks through every folder for the first row whose name ends with ending, ignoring case, and
    // emits a click on column 1 of that row; false when no row matches.
    auto click_row = [&](const QString& ending) {
        for (const QModelIndex& folder : page_test::tree_indexes(page)) {
            page_test::click_folder(page, folder);
            for (int row = 0; row < page.result_rows().size(); ++row) {
                if (!page.result_rows()[row].name.endsWith(ending, Qt::CaseInsensitive)) continue;
                emit page.table_view()->clicked(page.table_view()->model()->index(row, 1));
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(click_row("tes.txt"));
    ASSERT_TRUE(page.preview_shown());
    EXPECT_EQ(page.preview_text(), "Shopping list\n- bread\n- milk\n");
    // The preview reads a copy in its own folder, not the disk itself.
    EXPECT_TRUE(page.preview_path().endsWith("/preview.txt"));
    const QString text_copy = page.preview_path();

    ASSERT_TRUE(click_row("nset.png"));
    ASSERT_TRUE(page.preview_shown());
    EXPECT_EQ(page.preview_image().size(), QSize(200, 140));
    // Previewing the picture removes the text copy.
    EXPECT_FALSE(QFile::exists(text_copy));  // one copy at a time
    // grab paints the page offscreen, so drawing the cached picture is exercised.
    page.grab();                             // paints the cached picture

    ASSERT_TRUE(click_row(".jpg"));  // a deleted photo, shown under its long name
    EXPECT_FALSE(page.preview_image().isNull());
}
