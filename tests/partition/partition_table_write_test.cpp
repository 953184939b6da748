// The partition table rewrite on disk images: what it writes, what tools then see, and every
// refusal leaving the disk untouched.
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <unistd.h>

#include <functional>

#include "partition/boot_code.h"
#include "partition/gpt_header.h"
#include "partition/partition_repair.h"
#include "platform/byte_reader.h"
#include "platform/test_seam.h"
#include "tests/partition/partition_test_disks.h"
#include "tests/support/test_support.h"

using namespace partition_test;

namespace {

// 2^32 = 4'294'967'296, the first sector number and the first count that a 32-bit field of a table
// entry cannot hold.
constexpr uint64_t two_to_32 = uint64_t{1} << 32;

// Hashes sectors 0 and 1 together, the sector a table write changes and the one a GPT header lives
// in, so equal hashes before and after show nothing was written there.
std::string first_sectors_hash(const std::string& image) {
    std::vector<uint8_t> bytes;
    for (uint64_t s = 0; s < 2; ++s) {
        auto sector = read_sector(image, s);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    return test_support::sha256_bytes(bytes);
}

// A minimal header that passes the GPT check: signature at 0, revision at 8, header size 92 at 12,
// its own sector 1 at 24, and at 16 the CRC-32 of the first 92 bytes, computed while that field
// still reads zero as the GPT header CRC rule requires.
sector_bytes gpt_header_sector() {
    sector_bytes sector{};
    std::copy_n("EFI PART", 8, sector.begin());
    platform::put_le(sector.data() + 8, 0x00010000, 4);
    platform::put_le(sector.data() + 12, 92, 4);
    platform::put_le(sector.data() + 24, 1, 8);
    platform::put_le(sector.data() + 16, crc32_ieee(platform::byte_reader(sector.data(), 92)), 4);
    return sector;
}

// Runs a tool, fails the current test with the command and its output on a non-zero exit, and
// returns the output so the caller can search it.
std::string tool_output(const std::string& command) {
    std::string output;
    EXPECT_EQ(test_support::run_command(command, &output), 0) << command << "\n" << output;
    return output;
}

class partition_write : public disk_test {};

}  // namespace

// A disk whose table was damaged (slots 1 to 3 wiped; its disk signature and an ext4 entry in
// slot 4 survive) gets its FAT32 and NTFS partitions back; sfdisk and blkid see them.
TEST_F(partition_write, rewrite_brings_back_partitions_that_tools_see) {
    TARNWELL_TESTDATA_OR_SKIP(ntfs_disk, "ntfs_index.raw.gz");
    for (const char* tool : {"mkfs.fat", "sfdisk", "blkid"})
        if (!test_support::have_tool(tool)) GTEST_SKIP() << tool << " absent";
    test_support::scratch_dir dir;
    std::string image = dir.file("disk.img");
    make_disk(image, 20);
    std::string fat = dir.file("fat32.img");
    // 64 MiB is 131'072 sectors, the size sfdisk must report for the FAT32 at 2048; it ends at
    // 133'119, before the NTFS at 135'168.
    ASSERT_TRUE(test_support::make_sparse_file(fat, 64 * 1024 * 1024));
    ASSERT_EQ(test_support::run_command("mkfs.fat -F 32 -n FOUNDFAT '" + fat + "' >/dev/null"), 0);
    copy_into(image, 2048, fat);
    std::string ntfs_volume = dir.file("ntfs.img");
    ASSERT_EQ(test_support::run_command("dd if='" + ntfs_disk + "' of='" + ntfs_volume + "' bs=512 skip=128 status=none"), 0);
    copy_into(image, 135'168, ntfs_volume);
    // The entry covers the boot sector's total plus one, its backup boot sector, matching where
    // the search ends the partition.
    const uint64_t ntfs_count = platform::byte_reader(read_sector(ntfs_volume, 0)).u64(40) + 1;

    // Sector 0 after the damage: no boot code and slots 1 to 3 zero, but bytes 440 to 445 carry
    // the disk signature and slot 4 at 446 + 48 holds type 0x83 from 250'000 for 50'000 sectors,
    // with the 55 AA mark at 510.
    sector_bytes damaged{};
    const uint8_t signature[6] = {0xDE, 0xC0, 0xAD, 0x0B, 0x00, 0x00};
    std::copy(std::begin(signature), std::end(signature), damaged.begin() + 440);
    damaged[446 + 48 + 4] = 0x83;
    platform::put_le(damaged.data() + 446 + 48 + 8, 250'000, 4);
    platform::put_le(damaged.data() + 446 + 48 + 12, 50'000, 4);
    damaged[510] = 0x55, damaged[511] = 0xAA;
    write_sector(image, 0, damaged);

    partition_repair_c repair;
    // The old sector 0 is saved to this file before anything is written.
    repair.set_backup_file(QString::fromStdString(dir.file("sector0.bin")));
    ASSERT_TRUE(repair.search_now(drive_for(image)));
    ASSERT_EQ(repair.partitions().size(), 2);
    // 0 means the table was written; on failure the message for the result code is printed.
    ASSERT_EQ(repair.write_partition_table(), 0) << table_write_message(repair.last_write_result()).toStdString();

    const sector_bytes written = read_sector(image, 0);
    // The new sector 0 starts with the program's boot code and keeps bytes 440 to 445 as they
    // were.
    EXPECT_TRUE(std::equal(boot_code().begin(), boot_code().end(), written.begin()));
    EXPECT_TRUE(std::equal(damaged.begin() + 440, damaged.begin() + 446, written.begin() + 440));

    // sfdisk must read the kept signature as the label, the FAT32 as type c marked bootable, the
    // NTFS as type 7 and the untouched slot 4 entry.
    const std::string dump = tool_output("sfdisk --dump '" + image + "'");
    EXPECT_NE(dump.find("label-id: 0x0badc0de"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=        2048, size=      131072, type=c, bootable"), std::string::npos) << dump;
    // sfdisk right-aligns sizes in 12 characters, as the line above shows with 6 spaces before
    // 131072, so a 5-digit count gets 7 spaces.
    EXPECT_NE(dump.find("start=      135168, size=" + std::string(12 - std::to_string(ntfs_count).size(), ' ') +
                        std::to_string(ntfs_count) + ", type=7\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("start=      250000, size=       50000, type=83"), std::string::npos) << dump;

    // blkid probes at a byte offset: 2048 * 512 = 1'048'576 for the FAT32 and 135'168 * 512 for
    // the NTFS.
    EXPECT_NE(tool_output("blkid -p -O " + std::to_string(2048 * 512) + " '" + image + "'").find("TYPE=\"vfat\""),
              std::string::npos);
    EXPECT_NE(tool_output("blkid -p -O " + std::to_string(135'168 * 512) + " '" + image + "'").find("TYPE=\"ntfs\""),
              std::string::npos);
}

// Each case sets up the disk, searches it, may change the disk or drive list afterwards, and the
// write must then return -1 with the expected code, a non-empty message and sectors 0 and 1 of
// both images unchanged.
TEST_F(partition_write, refusals_write_nothing) {
    struct refusal_case_s {
        const char* name;
        uint64_t cylinders;
        std::function<void(const std::string& image)> prepare;
        std::function<void(const std::string& image, const std::string& other)> after_search;
        table_write_e expected;
    };
    // No change after the search, for cases whose refusal comes from the disk as searched.
    auto nothing = [](const std::string&, const std::string&) {};
    const std::vector<refusal_case_s> cases = {
        {"nothing found", 4, [](const std::string&) {}, nothing, table_write_e::nothing_to_write},
        {"disk formatted whole", 4,
         [](const std::string& image) { write_sector(image, 0, ntfs_boot_sector(1000)); }, nothing,
         table_write_e::starts_at_sector_zero},
        {"valid GPT header in sector 1", 4,
         [](const std::string& image) {
             // A valid GPT header gets the disk refused even though an NTFS at 2048 is found.
             write_sector(image, 1, gpt_header_sector());
             write_sector(image, 2048, ntfs_boot_sector(1000));
         },
         nothing, table_write_e::gpt_disk},
        {"partition starting beyond 2^32 sectors", two_to_32 / cylinder_sectors + 2,
         [](const std::string& image) {
             // This partition itself fits in 32 bits, so the refusal can only come from the FAT32
             // starting at 2^32 + 100.
             write_sector(image, 2048, ntfs_boot_sector(two_to_32 - 2049));  // ends at sector 2^32 - 1
             write_sector(image, two_to_32 + 100, fat32_boot_sector(1000));
             write_sector(image, two_to_32 + 101, signature_sector());
         },
         nothing, table_write_e::beyond_32_bits},
        {"partition of 2^32 sectors or more", two_to_32 / cylinder_sectors + 2,
         [](const std::string& image) { write_sector(image, 2048, ntfs_boot_sector(two_to_32)); }, nothing,
         table_write_e::beyond_32_bits},
        {"another disk behind the drive number now", 4,
         [](const std::string& image) { write_sector(image, 2048, ntfs_boot_sector(1000)); },
         [](const std::string&, const std::string& other) {
             // The drive number now leads to the other image, which the write must notice and
             // leave alone.
             platform::test::set_disk_list(std::vector<std::string>{other});
         },
         table_write_e::drive_changed},
        {"the image grew", 4, [](const std::string& image) { write_sector(image, 2048, ntfs_boot_sector(1000)); },
         [](const std::string& image, const std::string&) {
             // Growing from 4 to 5 cylinders changes the drive's size after the search.
             ASSERT_EQ(::truncate(image.c_str(), 5 * cylinder_sectors * 512), 0);
         },
         table_write_e::drive_changed},
        {"the drive reports 4096-byte sectors now", 4,
         [](const std::string& image) { write_sector(image, 2048, ntfs_boot_sector(1000)); },
         [](const std::string& image, const std::string&) { platform::test::set_sector_size(image, 4096); },
         table_write_e::sector_size},
    };
    // Every case gets its own scratch directory and both images.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::scratch_dir dir;
        std::string image = dir.file("disk.img"), other = dir.file("other.img");
        make_disk(image, c.cylinders);
        make_disk(other, c.cylinders);
        c.prepare(image);
        // The other image is hashed too, to show a refusal never writes to the disk that took the
        // drive's place.
        const std::string before = first_sectors_hash(image), other_before = first_sectors_hash(other);

        partition_repair_c repair;
        ASSERT_TRUE(repair.search_now(drive_for(image)));
        c.after_search(image, other);
        EXPECT_EQ(repair.write_partition_table(), -1);
        EXPECT_EQ(repair.last_write_result().code, c.expected)
            << table_write_message(repair.last_write_result()).toStdString();
        EXPECT_FALSE(table_write_message(repair.last_write_result()).isEmpty());
        EXPECT_EQ(first_sectors_hash(image), before);
        EXPECT_EQ(first_sectors_hash(other), other_before);
        // Clears the disk list and sector size set by the case before the next one.
        platform::test::reset_disk_settings();
    }
}

// Three refusals in turn: no search yet gives no_drive, a write tried from the partition_found
// handler during the threaded search gives search_running at each of the two finds, and after a
// search that could not open the 4096-byte drive it gives not_searched.
TEST_F(partition_write, rewrite_needs_a_finished_search_that_opened_the_drive) {
    test_support::scratch_dir dir;
    std::string image = dir.file("disk.img");
    make_disk(image, 8);
    write_sector(image, 63, ntfs_boot_sector(1000));
    write_sector(image, 50'000, ntfs_boot_sector(1000));
    const std::string before = first_sectors_hash(image);
    const drive_item_s drive = drive_for(image);

    partition_repair_c repair;
    EXPECT_EQ(repair.write_partition_table(), -1);
    EXPECT_EQ(repair.last_write_result().code, table_write_e::no_drive);

    std::vector<table_write_e> while_running;
    auto during = QObject::connect(&repair, &partition_repair_c::partition_found, [&] {
        repair.write_partition_table();
        while_running.push_back(repair.last_write_result().code);
    });
    ASSERT_TRUE(repair.start_search(drive));
    ASSERT_TRUE(repair.wait(QDeadlineTimer(30'000)));
    QObject::disconnect(during);
    EXPECT_EQ(while_running, std::vector<table_write_e>(2, table_write_e::search_running));

    platform::test::set_sector_size(image, 4096);
    // search_now still returns true here, yet the write is refused because that search never
    // opened the drive.
    ASSERT_TRUE(repair.search_now(drive));
    EXPECT_EQ(repair.write_partition_table(), -1);
    EXPECT_EQ(repair.last_write_result().code, table_write_e::not_searched);
    EXPECT_EQ(first_sectors_hash(image), before);
}

// The GPT disk made by Windows: its table is not lost, and the rewrite must not hide it.
TEST_F(partition_write, real_gpt_disk_is_refused) {
    TARNWELL_TESTDATA_OR_SKIP(gpt_disk, "vss_1_vol.tar.gz");
    test_support::scratch_dir dir;
    std::string image = dir.file("gpt.img");
    // The copy is made writable so an unchanged hash shows the write was refused, not blocked by
    // file permissions.
    ASSERT_EQ(test_support::run_command("cp --sparse=always '" + gpt_disk + "' '" + image + "' && chmod u+w '" +
                                        image + "'"),
              0);
    const std::string before = first_sectors_hash(image);

    partition_repair_c repair;
    ASSERT_TRUE(repair.search_now(drive_for(image)));
    ASSERT_FALSE(repair.partitions().isEmpty());
    // The search does find the volume at 67'584, yet the GPT check alone decides the refusal.
    EXPECT_EQ(repair.partitions().front().start_sector, 67'584u);
    EXPECT_EQ(repair.write_partition_table(), -1);
    EXPECT_EQ(repair.last_write_result().code, table_write_e::gpt_disk);
    EXPECT_EQ(first_sectors_hash(image), before);
}
