// The rewrite on whole disks: an intact table is refused, old entries keep their slot_list, five
// partitions do not fit, volumes that lost their first sector are found where they start, and
// every write is preceded by a backup that gives back the exact old sector 0.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>

#include "partition/partition_repair.h"
#include "platform/byte_reader.h"
#include "tests/fixtures/ntfs_builder.h"
#include "tests/partition/partition_test_disks.h"
#include "tests/support/test_support.h"

using namespace partition_test;

namespace {

// 131'072 sectors of 512 bytes is 64 MiB, from 2048 to 133'119.
constexpr uint64_t fat_start = 2048, fat_sectors = 131'072;  // a 64 MiB FAT32 volume
// The NTFS runs from 200'000 to 232'767.
constexpr uint64_t ntfs_start = 200'000, ntfs_volume_sectors = 32'768;  // 16 MiB, backup in its last sector

// One 16-byte table entry: status at 0, type at 4, first LBA at 8 and count at 12, both
// little-endian, with the remaining bytes left zero.
std::array<uint8_t, 16> entry(uint8_t status, uint8_t type, uint32_t first, uint32_t count) {
    std::array<uint8_t, 16> slot{};
    slot[0] = status;
    slot[4] = type;
    platform::put_le(slot.data() + 8, first, 4);
    platform::put_le(slot.data() + 12, count, 4);
    return slot;
}

// Sector 0 with four fixed signature bytes at 440, the given entries from 446 on and the 55 AA
// mark; slots not given and empty {} entries stay zero.
sector_bytes table_sector(const std::vector<std::array<uint8_t, 16>>& slot_list) {
    sector_bytes sector{};
    const uint8_t signature[4] = {0x44, 0x33, 0x22, 0x11};
    std::copy(std::begin(signature), std::end(signature), sector.begin() + 440);
    for (size_t k = 0; k < slot_list.size(); ++k) std::copy(slot_list[k].begin(), slot_list[k].end(), sector.begin() + 446 + 16 * k);
    sector[510] = 0x55, sector[511] = 0xAA;
    return sector;
}

// Formats a FAT32 volume of fat_sectors with mkfs.fat and copies it to fat_start.
void put_fat32(const std::string& image, const std::string& dir) {
    const std::string volume = dir + "/fat32.img";
    ASSERT_TRUE(test_support::make_sparse_file(volume, fat_sectors * 512));
    ASSERT_EQ(test_support::run_command("mkfs.fat -F 32 '" + volume + "' >/dev/null 2>&1"), 0);
    copy_into(image, fat_start, volume);
}

// FAT16 volume at the given place; the search does not look for FAT16, so it only tests how an
// existing entry is judged.
void put_fat16(const std::string& image, const std::string& dir, uint64_t start, uint64_t sectors) {
    const std::string volume = dir + "/fat16.img";
    ASSERT_TRUE(test_support::make_sparse_file(volume, sectors * 512));
    ASSERT_EQ(test_support::run_command("mkfs.fat -F 16 '" + volume + "' >/dev/null 2>&1"), 0);
    copy_into(image, start, volume);
}

// Builds a small NTFS volume with one root file and copies it to ntfs_start.
void put_ntfs(const std::string& image, const std::string& dir) {
    ntfs_fixture::volume_options_s options;
    options.volume_size = ntfs_volume_sectors * 512;
    ntfs_fixture::ntfs_builder_c builder(options);
    builder.add_file(ntfs_fixture::ntfs_builder_c::root_record, "a.txt", {'a'});
    ASSERT_TRUE(builder.write_image(dir + "/ntfs.img")) << builder.error();
    copy_into(image, ntfs_start, dir + "/ntfs.img");
}

struct rewrite_case_s {
    const char* name;
    std::function<void(const std::string& image, const std::string& dir)> prepare;
    table_write_e expected;
    // Start sectors the search must report, in order.
    std::vector<uint64_t> found_starts;
    std::vector<std::pair<size_t, uint32_t>> slot_starts;  // slot, LBA written there
};

class partition_rewrite_cases : public disk_test {};

}  // namespace

// For each case: search, check the starts, write, then if written check the slots, the backup and
// the restore; if refused, check that sector 0 is unchanged and no backup file exists.
TEST_F(partition_rewrite_cases, rewrite_keeps_what_works_and_can_be_undone) {
    if (!test_support::have_tool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat absent";
    const uint32_t ntfs_count = ntfs_volume_sectors;  // boot sector total + 1, as the search counts
    auto both = [](const std::string& image, const std::string& dir) {
        put_fat32(image, dir);
        put_ntfs(image, dir);
    };
    const std::vector<rewrite_case_s> cases = {
        {"intact table", [&](const std::string& image, const std::string& dir) {
             both(image, dir);
             put_fat16(image, dir, 140'000, 50'000);
             // Entries matching both found partitions plus an unsearched FAT16 one make the table
             // count as intact.
             write_sector(image, 0, table_sector({entry(0x80, 0x0C, fat_start, fat_sectors),
                                                  entry(0, 0x06, 140'000, 50'000),  // FAT16: not searched for
                                                  entry(0, 0x07, ntfs_start, ntfs_count)}));
         },
         table_write_e::table_intact, {fat_start, ntfs_start}, {}},
        {"wiped table with an ext4 entry left", [&](const std::string& image, const std::string& dir) {
             both(image, dir);
             // Slots 1 to 3 empty and an ext4-typed entry in slot 4; the write puts FAT32 in slot
             // 1 and NTFS in slot 2 and leaves the old entry at index 3.
             write_sector(image, 0, table_sector({{}, {}, {}, entry(0, 0x83, 250'000, 50'000)}));
         },
         table_write_e::written, {fat_start, ntfs_start}, {{0, fat_start}, {1, ntfs_start}, {3, 250'000}}},
        {"five partitions found", [](const std::string& image, const std::string&) {
             // Five NTFS at 2048 + 10'000k for k = 0 to 4; four slots cannot hold them.
             for (uint64_t k = 0; k < 5; ++k) write_sector(image, 2048 + k * 10'000, ntfs_boot_sector(5000));
         },
         table_write_e::too_many_partitions, {2048, 12'048, 22'048, 32'048, 42'048}, {}},
        {"FAT32 with only its backup boot sector", [&](const std::string& image, const std::string& dir) {
             put_fat32(image, dir);
             // Zeroing the first sector leaves only the backup boot sector, yet the volume must be
             // found at fat_start, not where the backup lies.
             write_sector(image, fat_start, sector_bytes{});
         },
         table_write_e::written, {fat_start}, {{0, fat_start}}},
        {"NTFS with only its backup boot sector", [&](const std::string& image, const std::string& dir) {
             put_ntfs(image, dir);
             write_sector(image, ntfs_start, sector_bytes{});
         },
         table_write_e::written, {ntfs_start}, {{0, ntfs_start}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::scratch_dir dir;
        const std::string image = dir.file("disk.img"), backup = dir.file("sector0.bin");
        make_disk(image, 20);
        c.prepare(image, dir.path());
        const sector_bytes old = read_sector(image, 0);

        partition_repair_c repair;
        repair.set_backup_file(QString::fromStdString(backup));
        const drive_item_s drive = drive_for(image);
        ASSERT_TRUE(repair.search_now(drive));
        std::vector<uint64_t> starts;
        for (const auto& p : repair.partitions()) starts.push_back(p.start_sector);
        EXPECT_EQ(starts, c.found_starts);
        repair.write_partition_table();
        const table_write_result_s result = repair.last_write_result();
        EXPECT_EQ(result.code, c.expected) << table_write_message(result).toStdString();

        const sector_bytes now = read_sector(image, 0);
        // A refused write changes nothing and creates no backup file.
        if (c.expected != table_write_e::written) {
            EXPECT_EQ(now, old);
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(backup)));
            continue;
        }
        // The first-LBA field of slot n sits at 446 + 16n + 8.
        for (const auto& [slot, start] : c.slot_starts)
            EXPECT_EQ(platform::byte_reader(now).u32(446 + 16 * slot + 8), start) << "slot " << slot + 1;
        EXPECT_EQ(repair.last_backup_file().toStdString(), backup);
        // The backup holds exactly the old 512 bytes.
        EXPECT_EQ(test_support::read_file(backup), std::vector<uint8_t>(old.begin(), old.end()));

        // Restoring from the backup must give back the old sector 0 byte for byte.
        const table_write_result_s restored = restore_partition_table(drive, QString::fromStdString(backup));
        EXPECT_TRUE(restored.ok()) << table_write_message(restored).toStdString();
        EXPECT_EQ(read_sector(image, 0), old);
    }
}
