// Scans and recoveries through the whole window, by clicks: home, volume list, recovery page,
// and back; the questions asked while a scan or a recovery runs, and quitting then.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/home_window.h"
#include "app/main_window.h"
#include "devices/volume_window.h"
#include "platform/test_seam.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
#include "tests/e2e/e2e_window.h"
#include "tests/results/page_test_support.h"
#include "tests/support/test_support.h"
#include "tools/demo/demo_samples.h"

namespace {

using e2e::window_under_test;

QByteArray bytes(const std::vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// The row of the volume list that shows partition p.
int volume_row(window_under_test& ui, int partition) {
    QAbstractItemModel* model = ui.window().volume_window->lv_volumes->model();
    for (int row = 1; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().value<volume_item_s>().partition_number == partition) return row;
    return -1;
}

recovery_window_c& recovery(window_under_test& ui) {
    return *ui.window().recovery_window;
}

// Home, Start (or the top bar's mode button), the volume's row, Scan.
void start_scan(window_under_test& ui, int partition, int top_bar_button = 0) {
    if (top_bar_button)
        ui.click_top_bar(top_bar_button);
    else
        ui.click(ui.window().home_window->btn_start);
    ASSERT_EQ(ui.page(), main_window_c::volume_page);
    const int row = volume_row(ui, partition);
    ASSERT_GT(row, 0);
    ui.click_row(ui.window().volume_window->lv_volumes, row);
    ui.click(ui.window().volume_window->btn_scan);
    ASSERT_EQ(ui.page(), main_window_c::recovery_page);
}

bool scan_ended(window_under_test& ui) {
    return e2e::wait_for([&] { return !recovery(ui).scan_running(); });
}

// The first folder of the tree that holds rows, clicked.
bool click_folder_with_rows(window_under_test& ui) {
    for (const QModelIndex& index : page_test::tree_indexes(recovery(ui))) {
        page_test::click_folder(recovery(ui), index);
        if (!recovery(ui).result_rows().isEmpty()) return true;
    }
    return false;
}

std::map<QString, QStringList> rows_by_folder(window_under_test& ui) {
    std::map<QString, QStringList> rows;
    for (const QModelIndex& index : page_test::tree_indexes(recovery(ui))) {
        page_test::click_folder(recovery(ui), index);
        for (const auto& row : recovery(ui).result_rows())
            rows[index.data().toString()].append(row.name + " " + QString::number(row.size));
    }
    return rows;
}

struct volume_case {
    const char* name;
    int partition;
};

class e2e_recovery : public ::testing::TestWithParam<volume_case> {};

}  // namespace

TEST_P(e2e_recovery, by_clicks_every_deleted_file_comes_back_byte_exact) {
    test_support::scratch_dir dir;
    const std::string disk = e2e::demo_disk_copy(dir.file("demo.img"));
    window_under_test ui({disk});
    start_scan(ui, GetParam().partition);
    ASSERT_TRUE(scan_ended(ui));

    std::multiset<QByteArray> written;
    int n = 0;
    for (const QModelIndex& index : page_test::tree_indexes(recovery(ui))) {
        page_test::click_folder(recovery(ui), index);
        if (recovery(ui).result_rows().isEmpty()) continue;
        const QString target = QString::fromStdString(dir.file("out" + std::to_string(n++)));
        QDir().mkpath(target);
        ui.answer_dialogs(target);
        ASSERT_TRUE(page_test::recover_all_rows(recovery(ui)));
        for (const auto& [path, data] : page_test::files_below(target)) written.insert(data);
    }
    for (const auto& sample : demo::samples(GetParam().partition)) {
        if (sample.deleted) {
            EXPECT_EQ(written.count(bytes(sample.data)), 1u) << sample.path;
        }
    }
    EXPECT_FALSE(ui.asked().contains("back_warning"));
}

INSTANTIATE_TEST_SUITE_P(demo_disk, e2e_recovery,
                         ::testing::Values(volume_case{"fat32", 1}, volume_case{"ntfs", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(e2e_recovery_flow, deep_scan_from_the_top_bar_saved_and_resumed_from_home_shows_the_same_rows) {
    test_support::scratch_dir dir;
    const std::string disk = e2e::demo_disk_copy(dir.file("demo.img"));
    window_under_test ui({disk});
    start_scan(ui, 2, 3);
    ASSERT_TRUE(scan_ended(ui));
    const auto before = rows_by_folder(ui);
    ASSERT_FALSE(before.empty());

    const QString saved = QString::fromStdString(dir.file("result.sav"));
    ui.answer_dialogs({}, saved, saved);
    ui.click(recovery(ui).findChild<QPushButton*>("btn_filter"));
    ASSERT_TRUE(e2e::wait_for([&] { return !recovery(ui).save_running(); }));
    ASSERT_TRUE(QFile::exists(saved));

    ui.click(recovery(ui).findChild<QPushButton*>("btn_back"));
    ui.click(ui.window().volume_window->btn_back);
    ASSERT_EQ(ui.page(), main_window_c::home_page);
    ui.click(ui.window().home_window->btn_resume);
    ASSERT_EQ(ui.page(), main_window_c::recovery_page);
    ASSERT_TRUE(scan_ended(ui));
    EXPECT_EQ(rows_by_folder(ui), before);
}

// While a read is held at the disk's gate (a disk that does not answer), the window goes on:
// Back asks and keeps the scan on No; a running recovery cannot be left; quitting waits for
// the work to end with the event loop running, and leaves no file cut short.
TEST(e2e_recovery_flow, questions_while_work_runs_and_quitting_during_it) {
    test_support::scratch_dir dir;
    const std::string disk = e2e::demo_disk_copy(dir.file("demo.img"));
    struct gate_guard {
        std::string disk;
        ~gate_guard() {
            platform::test::open_read_gate(disk);
            platform::test::reset_disk_settings();
        }
    } gate{disk};

    {   // A scan held in a read: Back with No keeps it; quitting ends it once the disk answers.
        window_under_test ui({disk});
        // Slow reads keep the scan going until the gate closes behind the check that starts it.
        platform::test::set_read_delay(disk, 20000);
        start_scan(ui, 1);
        ASSERT_TRUE(recovery(ui).scan_running());
        platform::test::close_read_gate(disk);
        platform::test::set_read_delay(disk, 0);
        ASSERT_TRUE(e2e::wait_for([&] { return platform::test::reads_held_at_gate(disk) > 0; }));
        ui.answer("back_warning", QMessageBox::No);
        ui.click(recovery(ui).findChild<QPushButton*>("btn_back"));
        EXPECT_EQ(ui.asked(), QStringList{"back_warning"});
        EXPECT_EQ(ui.page(), main_window_c::recovery_page);
        EXPECT_TRUE(recovery(ui).scan_running());

        ui.answer("quit_warning", QMessageBox::Yes);
        bool loop_ran = false;
        QTimer::singleShot(300, [&] {
            loop_ran = true;
            platform::test::open_read_gate(disk);
        });
        ui.window().close();
        EXPECT_TRUE(loop_ran);
        EXPECT_FALSE(ui.window().isVisible());
        EXPECT_FALSE(recovery(ui).active_engine()->isRunning());
        EXPECT_EQ(ui.asked().last(), "quit_warning");
    }
    {   // A recovery held in a read: leaving is refused; quitting lets it end its file first.
        window_under_test ui({disk});
        start_scan(ui, 1);
        ASSERT_TRUE(scan_ended(ui));
        ASSERT_TRUE(click_folder_with_rows(ui));
        const QList<recovery_item_s> rows = recovery(ui).result_rows();
        const QString target = QString::fromStdString(dir.file("out"));
        QDir().mkpath(target);
        ui.answer_dialogs(target);
        platform::test::close_read_gate(disk);
        QTest::mouseClick(recovery(ui).header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        ui.click(recovery(ui).findChild<QPushButton*>("btn_recovery"));
        ASSERT_TRUE(e2e::wait_for([&] { return platform::test::reads_held_at_gate(disk) > 0; }));
        ASSERT_TRUE(recovery(ui).recovery_running());

        ui.clear_asked();
        ui.click(recovery(ui).findChild<QPushButton*>("btn_back"));
        ui.click_top_bar(1);
        EXPECT_EQ(ui.asked(), (QStringList{"recovery_running_warning", "recovery_running_warning"}));
        EXPECT_EQ(ui.page(), main_window_c::recovery_page);

        ui.answer("quit_warning", QMessageBox::Yes);
        QTimer::singleShot(300, [&] { platform::test::open_read_gate(disk); });
        ui.window().close();
        EXPECT_FALSE(ui.window().isVisible());
        EXPECT_FALSE(recovery(ui).recovery_running());
        std::map<QString, qint64> sizes;
        for (const auto& row : rows) sizes[row.name] = static_cast<qint64>(row.size);
        for (const auto& [name, data] : page_test::files_below(target))
            EXPECT_EQ(data.size(), sizes[name]) << name.toStdString() << " cut short";
    }
}
