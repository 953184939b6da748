// The writing loop both front ends use: counts, partial files and a stop in the middle of a file,
// on a crafted FAT volume; and names from the disk that must stay inside the target.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

#include "engines/fat_recovery.h"
#include "platform/test_seam.h"
#include "results/recovery_writer.h"
#include "tests/engines/engine_test_support.h"
#include "tests/results/recovery_cases.h"
#include "tests/support/test_support.h"

using recovery_cases::case_e;

namespace {

// Runs the same shared cases as the page test, but calls `write_recovery_jobs` directly on a
// thread of the test's own.
class recovery_writer : public ::testing::TestWithParam<recovery_cases::case_s> {};

// Returns the file's bytes through `test_support`, so they can be compared with the volume's
// contents.
std::vector<uint8_t> bytes_of(const QString& path) {
    return test_support::read_file(path.toStdString());
}

}  // namespace

TEST_P(recovery_writer, counts_keeps_partial_reads_and_removes_a_stopped_file) {
    const auto& c = GetParam();
    auto volume = recovery_cases::make_volume();
    platform::test::add_memory_disk("cases", volume.disk);
    engine_test::attached_disks disks({"mem:cases"});
    fat_recovery_c engine;
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
    auto tree = build_result_folders(engine_fat, &engine);
    ASSERT_FALSE(tree.nodes.empty());
    std::vector<recovery_job_s> jobs;
    // Each job is a row of the first folder with an empty folder list, so every file lands
    // directly in the target.
    for (const auto& row : folder_rows(engine_fat, &engine, tree.nodes[0].record)) jobs.push_back({row, {}});
    ASSERT_EQ(jobs.size(), 3u);

    test_support::scratch_dir dir;
    const QString target = QString::fromStdString(dir.file("out"));
    ASSERT_TRUE(QDir().mkpath(target));
    if (c.which == case_e::one_read_failing) platform::test::add_bad_range("mem:cases", volume.bad_offset, 512);
    // The user's own file of the first file's name: the run writes beside it, and the stop
    // removes only what the run made.
    const QString users_file = target + "/" + jobs[0].row.name;
    const std::vector<uint8_t> users_bytes{'m', 'i', 'n', 'e'};
    if (c.which == case_e::stop_during_file) {
        ASSERT_TRUE(test_support::write_file(users_file.toStdString(), users_bytes));
        platform::test::close_read_gate("mem:cases");
    }

    recovery_counts_s counts;
    // The stop callback reads this flag. The main thread sets it while the writer is held inside
    // its first file.
    std::atomic<bool> stop{false};
    std::vector<std::pair<QString, bool>> failures;
    recovery_report_s report;
    // Records each failed file's path and whether a partial file was kept. The failing-read case
    // expects one entry marked partial.
    report.file_failed = [&](const QString& path, bool partial) { failures.emplace_back(path, partial); };
    recovery_end_e end = recovery_end_e::finished;
    // `end`, `counts` and `failures` are written on the run thread. They are read only after
    // `join`.
    std::thread run([&] { end = write_recovery_jobs(&engine, target, jobs, [&] { return stop.load(); }, counts, report); });
    if (c.which == case_e::stop_during_file) {
        // `stop` is set before the gate opens. When the held read returns, the writer already sees
        // the stop while in the middle of the first file.
        ASSERT_TRUE(engine_test::wait_until([] { return platform::test::reads_held_at_gate("mem:cases") > 0; }));
        stop = true;
        platform::test::open_read_gate("mem:cases");
    }
    run.join();

    EXPECT_EQ(end == recovery_end_e::stopped, c.stopped);
    EXPECT_EQ(counts.written.load(), c.written);
    EXPECT_EQ(counts.failed.load(), c.failed);
    for (size_t i = 0; i < 3; ++i) {
        const QString path = target + "/" + jobs[i].row.name;
        if (c.which == case_e::stop_during_file) {
            // The user's file keeps its four bytes, no other job's file exists, and the target
            // holds exactly one file. So the run's own copy of the first file was removed.
            if (i == 0)
                EXPECT_EQ(bytes_of(path), users_bytes);
            else
                EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
            EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 1);
        } else if (c.which == case_e::one_read_failing && i == 1) {
            auto kept = bytes_of(path);
            ASSERT_FALSE(kept.empty());
            ASSERT_LT(kept.size(), volume.contents[1].size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), volume.contents[1].begin()));
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].first, path);
            EXPECT_TRUE(failures[0].second);
        } else {
            EXPECT_EQ(bytes_of(path), volume.contents[i]) << path.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, recovery_writer, ::testing::ValuesIn(recovery_cases::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(recovery_writer_names, crafted_names_stay_inside_the_target_and_equal_names_do_not_overwrite) {
    test_support::scratch_dir dir;
    const QString target = QString::fromStdString(dir.file("out"));
    ASSERT_TRUE(QDir().mkpath(target));
    // An engine that writes the row's id as the file's content.
    class echo_engine_c : public recovery_stop_c {
    public:
        // Writes the row's id as decimal text, so each output file shows which job produced it. It
        // returns -1 only if the file cannot be opened.
        int extract(uint64_t id, const QString& path) override {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return -1;
            file.write(QByteArray::number(static_cast<qulonglong>(id)));
            return 0;
        }
    } engine;
    std::vector<recovery_job_s> jobs;
    auto job = [&](const char* name, uint64_t id, QStringList folders = {}) {
        recovery_job_s j;
        j.row.name = name;
        j.row.id = id;
        j.folders = folders;
        jobs.push_back(j);
    };
    // Slashes in the name become underscores, so "../../escape.txt" lands as ".._.._escape.txt"
    // inside the target.
    job("../../escape.txt", 1);
    job("twin.txt", 2);
    // A second job with the same name is written as "twin (2).txt" and does not overwrite
    // "twin.txt".
    job("twin.txt", 3);
    // A name or folder of ".." becomes "_", so job 4 lands at "_/sub/_".
    job("..", 4, {"..", "sub"});
    recovery_counts_s counts;
    EXPECT_EQ(write_recovery_jobs(&engine, target, jobs, [] { return false; }, counts), recovery_end_e::finished);
    EXPECT_EQ(counts.written.load(), 4u);
    EXPECT_EQ(bytes_of(target + "/.._.._escape.txt"), std::vector<uint8_t>{'1'});
    EXPECT_EQ(bytes_of(target + "/twin.txt"), std::vector<uint8_t>{'2'});
    EXPECT_EQ(bytes_of(target + "/twin (2).txt"), std::vector<uint8_t>{'3'});
    EXPECT_EQ(bytes_of(target + "/_/sub/_"), std::vector<uint8_t>{'4'});
    // Only "out" exists in the scratch folder, so none of the crafted names created anything
    // beside the target.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"out"});
}
