// The NTFS engine over volumes from the NTFS builder: what it keeps and shows, byte-exact
// recovery of every kind of stored data, failed starts, pause and stop.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "engines/ntfs_recovery.h"
#include "platform/byte_reader.h"
#include "results/volume_checks.h"
#include "platform/test_seam.h"
#include "tests/engines/engine_test_support.h"
#include "tests/fixtures/ntfs_builder.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

using ntfs_fixture::entry_options_s;
using ntfs_fixture::storage_e;
using test_support::byte_pattern;

namespace {

// Marks the entry deleted and passes the storage kind through; with no argument the kind is
// storage_e::automatic.
entry_options_s deleted(storage_e storage = storage_e::automatic) {
    entry_options_s options;
    options.deleted = true;
    options.storage = storage;
    return options;
}

// 64 KiB of pattern data with bytes 8192 up to 40960 zeroed, so the sparse case holds a 32 KiB
// zero run between stored data on both sides, and recovery must give back both the zeros and the
// data.
std::vector<uint8_t> sparse_data() {
    auto data = byte_pattern(64 * 1024, 9);
    std::fill(data.begin() + 8192, data.begin() + 40960, 0);
    return data;
}

// Cycles through 50 distinct short lines until at least 100000 bytes exist, so the content is
// highly repetitive input for the compressed storage kind; the last line can push the size a
// little past 100000.
std::vector<uint8_t> compressible_data() {
    std::vector<uint8_t> data;
    for (int i = 0; data.size() < 100000; ++i) {
        std::string line = "line " + std::to_string(i % 50) + " of a compressible file\n";
        data.insert(data.end(), line.begin(), line.end());
    }
    return data;
}

// deleted_files holds the exact bytes each deleted file must give back, keyed by its record
// number; orphan and live_file keep the record numbers of the two files that must never get a row.
struct ntfs_fixture_s {
    std::vector<uint8_t> disk;
    std::map<uint64_t, std::vector<uint8_t>> deleted_files;  // by record number
    uint64_t orphan = 0, live_file = 0;
};

// Only files passed through keep land in deleted_files, which later serves as both the expected
// listing and the expected contents; parent 5 is the root folder record of NTFS.
ntfs_fixture_s build_fixture() {
    ntfs_fixture_s f;
    ntfs_fixture::ntfs_builder_c builder;
    auto keep = [&](uint64_t number, std::vector<uint8_t> data) { f.deleted_files[number] = std::move(data); };
    keep(builder.add_file(5, "top.txt", byte_pattern(100, 1), deleted()), byte_pattern(100, 1));
    uint64_t docs = builder.add_folder(5, "Docs");
    f.live_file = builder.add_file(docs, "live.txt", byte_pattern(700, 2));
    // One deleted file in Docs for each storage kind (resident, contiguous, fragmented, sparse,
    // compressed), with the expected bytes made again by the same generator call.
    keep(builder.add_file(docs, "resident.txt", byte_pattern(300, 3), deleted(storage_e::resident)), byte_pattern(300, 3));
    keep(builder.add_file(docs, "whole.bin", byte_pattern(50000, 4), deleted(storage_e::contiguous)),
         byte_pattern(50000, 4));
    keep(builder.add_file(docs, "pieces.bin", byte_pattern(70000, 5), deleted(storage_e::fragmented)),
         byte_pattern(70000, 5));
    keep(builder.add_file(docs, "holes.bin", sparse_data(), deleted(storage_e::sparse)), sparse_data());
    keep(builder.add_file(docs, "packed.txt", compressible_data(), deleted(storage_e::compressed)), compressible_data());
    // A deleted folder holding a deleted file, so the file must still be shown under its folder
    // although the folder itself is deleted.
    uint64_t gone = builder.add_folder(5, "Gone", deleted());
    keep(builder.add_file(gone, "inside.bin", byte_pattern(9000, 6), deleted()), byte_pattern(9000, 6));
    // A live folder with nothing deleted in it; the scan must not make a folder node for it.
    builder.add_folder(5, "Empty");
    // Parent 4000 is none of the added folders, so this deleted file has no chain to the root; it
    // stays out of deleted_files because it must never get a row.
    f.orphan = builder.add_file(4000, "orphan.bin", byte_pattern(5000, 7), deleted());
    std::vector<uint8_t> volume;
    // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void; a
    // failed build still returns the fixture and the checks that follow fail.
    EXPECT_TRUE(builder.build(volume)) << builder.error();
    // Wraps the bare volume in a disk with a partition table, so the engine reaches it as a
    // partition of a whole disk.
    f.disk = ntfs_fixture::mbr_disk(volume, 2048);
    return f;
}

}  // namespace

TEST(ntfs_engine, shows_deleted_files_in_their_folders_and_recovers_each_exactly) {
    auto fixture = build_fixture();
    test_support::scratch_dir dir;
    const std::string image = dir.file("ntfs.img");
    ASSERT_TRUE(test_support::write_file(image, fixture.disk));
    // Hashed before any scan, so the last check shows that neither the scans nor the extractions
    // wrote to the image.
    const std::string hash = test_support::sha256_file(image);
    engine_test::attached_disks disks({image});
    // Entry 1 of disk 0 is the NTFS partition; its device name shows the engine naming it as the
    // first partition of the first disk.
    volume_item_s volume = disks.volume(0, 1);
    ASSERT_EQ(volume.file_system, "NTFS");
    EXPECT_EQ(ntfs_recovery_c::device_name(volume), "/dev/hda1");

    ntfs_recovery_c engine;
    for (int round = 0; round < 2; ++round) {  // the second scan first ends the first one's context
        ASSERT_TRUE(engine_test::scan(engine, volume));
        // The live file is never stored, while the orphan is stored although it is never shown.
        EXPECT_EQ(engine.records().count(fixture.live_file), 0u);
        ASSERT_TRUE(engine.records().count(fixture.orphan));
        auto shown = engine_test::shown_rows(engine_ntfs, engine);
        std::set<uint64_t> listed;
        // Every row id must appear only once across all folders, and every row must have both bits
        // of the mask 0x82 set in its attributes.
        for (const auto& [path, rows] : shown)
            for (const auto& row : rows) {
                EXPECT_TRUE(listed.insert(row.id).second);
                EXPECT_EQ(row.attributes & 0x82, 0x82) << row.name.toStdString();
            }
        std::set<uint64_t> expected;
        for (const auto& [number, data] : fixture.deleted_files) expected.insert(number);
        EXPECT_EQ(listed, expected);  // neither the orphan nor the live file
        // A folder that exists but holds no deleted files gets no node at all.
        EXPECT_EQ(shown.count("/Empty"), 0u);
        // Docs has six files but live.txt is not deleted, so five rows; the root shows only
        // top.txt, and Gone shows inside.bin as a path, not as a row of its own.
        ASSERT_EQ(shown["/Docs"].size(), 5);
        EXPECT_EQ(shown["/"].size(), 1);
        EXPECT_EQ(shown["/Gone"].size(), 1);
        EXPECT_GT(engine.progress(), 0.5);
    }
    QTemporaryDir out;
    // Each deleted file goes to a file named by its record number and must match byte for byte,
    // which covers every storage kind, the zero hole of the sparse file and the expanded
    // compressed data.
    for (const auto& [number, data] : fixture.deleted_files) {
        QString target = out.filePath(QString::number(number));
        ASSERT_EQ(engine.extract(number, target), 0) << number;
        EXPECT_EQ(test_support::read_file(target.toStdString()), data) << number;
    }
    QString path;
    // The second lowest record number in the map; whichever file that is, two backslashes mean one
    // folder level above its name, as in \Docs\name.
    EXPECT_EQ(engine.full_path(std::next(fixture.deleted_files.begin())->first, path), 0);
    EXPECT_EQ(path.count('\\'), 2) << path.toStdString();
    // The orphan's parent chain breaks at record 4000, so no path can be built and full_path
    // returns -1.
    EXPECT_EQ(engine.full_path(fixture.orphan, path), -1);
    EXPECT_EQ(test_support::sha256_file(image), hash);
}

TEST(ntfs_engine, a_failed_start_logs_its_result_and_leaves_an_empty_table) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // The engine writes Ostrel.log into the current folder, so the test moves into a temporary
    // folder, reads the log there, and moves back at the end.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // An 8 MiB all-zero disk has no NTFS boot sector, so the engine's start fails.
    platform::test::add_memory_disk("blank", std::make_shared<std::vector<uint8_t>>(8 << 20, 0));
    engine_test::attached_disks disks({"mem:blank"});
    ntfs_recovery_c engine;
    // The scan helper still returns true, because the scan ends; the failure is reported through
    // scan_failure and the log, and the record table stays empty.
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
    EXPECT_TRUE(engine.records().empty());
    EXPECT_TRUE(build_result_folders(engine_ntfs, &engine).nodes.empty());
    // A failed start is a failed scan, not an empty volume.
    EXPECT_NE(engine.scan_failure().toStdString().find("no NTFS boot sector"), std::string::npos)
        << engine.scan_failure().toStdString();
    auto log = test_support::read_file(folder.filePath("Ostrel.log").toStdString());
    std::string text(log.begin(), log.end());
    // The log line names the failed start; only the minus sign of its return value is matched, not
    // the number.
    EXPECT_NE(text.find("  [ntfs_recovery:105] ntfs_scan_startup failed with return value (-"), std::string::npos)
        << text;
    QDir::setCurrent(previous);
}

// A volume that cannot be read is said in words and named by its real device.
TEST(ntfs_engine, a_volume_that_cannot_be_read_is_told_in_words) {
    ntfs_fixture::ntfs_builder_c builder;
    builder.add_file(5, "a", byte_pattern(10, 1), deleted());
    std::vector<uint8_t> volume;
    ASSERT_TRUE(builder.build(volume)) << builder.error();
    // Reads the 64-bit value at byte 56 of the boot sector and multiplies it by 4096 to get the
    // byte offset of the MFT mirror, taking that value as a count of 4096-byte units.
    const uint64_t mirror0 = platform::byte_reader(volume.data(), 512).u64(56) * 4096;
    // A copy of the volume with the same byte near the end of the first MFT record and of its
    // mirror copy flipped, so neither copy of that record can be used.
    auto damaged = std::make_shared<std::vector<uint8_t>>(volume);
    (*damaged)[builder.record_offset(0) + 1022] ^= 0xFF;
    (*damaged)[mirror0 + 1022] ^= 0xFF;
    struct words_case_s {
        const char* disk;
        std::shared_ptr<std::vector<uint8_t>> bytes;
        const char* words;
    };
    // One disk per failure: a blank disk with no boot sector, and the torn volume whose first
    // record and its mirror are both damaged.
    const std::vector<words_case_s> cases = {
        {"blank", std::make_shared<std::vector<uint8_t>>(8 << 20, 0), "no NTFS boot sector"},
        {"torn", damaged, "the master file table's first record is damaged and its mirror too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        platform::test::add_memory_disk(c.disk, c.bytes);
        engine_test::attached_disks disks({std::string("mem:") + c.disk});
        std::string error;
        EXPECT_FALSE(check_ntfs_volume(disks.volume(0, 0), error));
        // The error must begin with the memory disk's own path and a colon, never use the /dev/hd
        // alias, and never speak of results.
        EXPECT_NE(error.find(std::string("mem:") + c.disk + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(error.find("/dev/hd"), std::string::npos) << error;
        EXPECT_EQ(error.find("result"), std::string::npos) << error;
    }
}

TEST(ntfs_engine, pause_holds_between_records_and_stop_keeps_links_and_marks) {
    ntfs_fixture::volume_options_s options;
    ntfs_fixture::ntfs_builder_c builder(options);
    uint64_t folder = builder.add_folder(5, "Many");
    // 200 deleted files give the scan many records to walk, so it is still running when pause and
    // stop come.
    for (int i = 0; i < 200; ++i) builder.add_file(folder, "f" + std::to_string(i), byte_pattern(10, i), deleted());
    std::vector<uint8_t> volume;
    ASSERT_TRUE(builder.build(volume)) << builder.error();
    platform::test::add_memory_disk("many", std::make_shared<std::vector<uint8_t>>(volume));
    engine_test::attached_disks disks({"mem:many"});
    // Every read of this disk is slowed, which keeps the scan going long enough for pause and stop
    // to land partway through.
    platform::test::set_read_delay("mem:many", 20000);

    ntfs_recovery_c engine;
    engine.set_volume(disks.volume(0, 0));
    engine.start();
    // Waits until at least one record has been scanned, giving up when the helper's limit of 30
    // runs out.
    ASSERT_TRUE(engine_test::wait_until([&] { return engine.scanned_count() >= 1; }, 30));
    engine.set_pause(1);
    // The first sleep lets a record already in progress finish; only after it is the count
    // sampled, and the second sleep checks that the count holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint64_t held = engine.scanned_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(engine.scanned_count(), held);
    // Stops the paused scan and waits up to 10000 for it to end.
    engine.set_stop(3);
    ASSERT_TRUE(engine.wait(10000));
    // After a stop, each stored record whose parent is also stored must be among that parent's
    // children; a record whose parent was never read is skipped.
    for (const auto& [number, record] : engine.records()) {
        auto parent = engine.records().find(record->parent_number);
        if (parent == engine.records().end()) continue;
        EXPECT_NE(std::find(parent->second->children.begin(), parent->second->children.end(), record.get()),
                  parent->second->children.end());
        // A record with flag bit 0x02 must also have marked its parent as holding files.
        if (record->flags & 0x02) {
            EXPECT_TRUE(parent->second->holds_files);
        }
    }
}

// Volumes made by Windows and Linux: what their master file tables hold.
TEST(ntfs_engine, real_volumes_list_what_their_tables_hold) {
    // Each macro names a test image and skips the whole test when that image is absent.
    TARNWELL_TESTDATA_OR_SKIP(vss, "vss_1_vol.tar.gz");
    TARNWELL_TESTDATA_OR_SKIP(linux_made, "ntfs3.raw.gz");
    TARNWELL_TESTDATA_OR_SKIP(index_only, "ntfs_index.raw.gz");
    TARNWELL_TESTDATA_OR_SKIP(two_megabyte, "ntfs-2m.raw.gz");
    engine_test::attached_disks disks({vss, linux_made, index_only, two_megabyte});
    ntfs_recovery_c engine;

    // Partition 2 of the first image; its only deleted entry is shown under System Volume
    // Information as record 42.
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 2)));
    auto shown = engine_test::shown_rows(engine_ntfs, engine);
    ASSERT_EQ(shown["/System Volume Information"].size(), 1);
    EXPECT_EQ(shown["/System Volume Information"][0].id, 42u);

    struct {
        int disk, partition;
    } without_deleted_records[] = {{1, 0}, {2, 1}, {3, 1}};
    for (const auto& c : without_deleted_records) {
        ASSERT_TRUE(engine_test::scan(engine, disks.volume(c.disk, c.partition)));
        // A count above 16 shows the scan read past the first 16 records NTFS reserves for its
        // system files, yet still found nothing to show.
        EXPECT_GT(engine.scanned_count(), 16u) << c.disk;
        EXPECT_TRUE(build_result_folders(engine_ntfs, &engine).nodes.empty()) << c.disk;
    }
}
