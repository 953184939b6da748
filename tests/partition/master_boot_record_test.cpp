// Sector 0 as the rewrite composes it, the checks made before any disk access, and the GPT
// header test.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/drive_list.h"
#include "partition/boot_code.h"
#include "partition/gpt_header.h"
#include "partition/master_boot_record.h"
#include "partition/partition_table_write.h"
#include "platform/byte_reader.h"

namespace {

// With 255 heads of 63 sectors, one cylinder is 16,065 sectors.
constexpr uint32_t heads = 255;
constexpr uint32_t sectors_per_track = 63;

// Partitions given by first and last sector, both inclusive; the slot type written for NTFS is 7.
partition_item_s ntfs(uint64_t first, uint64_t last) {
    return {"NTFS", 7, first, last};
}
// FAT32 partitions get slot type 12.
partition_item_s fat32(uint64_t first, uint64_t last) {
    return {"FAT32", 12, first, last};
}

// A 16-byte table slot with status at 0, type at 4, start at 8 and count at 12; its CHS bytes stay
// zero.
std::array<uint8_t, 16> slot_bytes(uint8_t status, uint8_t type, uint32_t first, uint32_t count) {
    std::array<uint8_t, 16> slot{};
    slot[0] = status;
    slot[4] = type;
    platform::put_le(slot.data() + 8, first, 4);
    platform::put_le(slot.data() + 12, count, 4);
    return slot;
}

// Sector 0 as found on a disk: 0xCC boot code, six signature bytes at 440, the given entries from
// slot 0 on, and the 0x55 0xAA mark unless signed_sector is false.
mbr_sector old_sector_with(const std::vector<std::array<uint8_t, 16>>& entries, bool signed_sector = true) {
    mbr_sector old{};
    std::fill(old.begin(), old.begin() + 440, 0xCC);  // someone else's boot code
    const uint8_t disk_signature[6] = {0x12, 0x34, 0x56, 0x78, 0x5A, 0xA5};
    std::copy(std::begin(disk_signature), std::end(disk_signature), old.begin() + 440);
    for (size_t k = 0; k < entries.size(); ++k) std::copy(entries[k].begin(), entries[k].end(), old.begin() + 446 + 16 * k);
    if (signed_sector) old[510] = 0x55, old[511] = 0xAA;
    return old;
}

// The 16 bytes of slot k, which begins at byte 446 + 16k.
platform::byte_reader slot_of(const mbr_sector& sector, size_t k) {
    return platform::byte_reader(sector.data() + 446 + 16 * k, 16);
}

// The old table as the rewrite reads it, each sound entry taken as pointing at its partition.
old_table_s sound_table(const mbr_sector& old, uint64_t drive_sectors) {
    old_table_s table = read_old_table(old, drive_sectors);
    // Every entry read_old_table finds sound is taken as still pointing at its partition.
    for (auto& entry : table.entries) entry.good = entry.sound;
    return table;
}

}  // namespace

TEST(partition_chs_triple, from_sector_numbers) {
    struct chs_case_s {
        uint64_t sector;
        chs_triple_s expected;
    };
    // Triples are head, sector with cylinder bits 8 to 9 on top, and cylinder bits 0 to 7. For
    // 2,000,063: 124 cylinders of 16,065 leave 8,003, which is head 127 × 63 + 2, so sector 3.
    // Cylinder 1324 (0x52C) keeps bits 0 to 9 as 0x12C: 0x40 on the sector byte and 0x2C as the
    // low byte.
    const std::vector<chs_case_s> cases = {
        {0, {0, 1, 0}},
        {63, {1, 1, 0}},
        {2048, {32, 33, 0}},
        {2'000'063, {127, 3, 124}},
        {16'450'559, {254, 63 | 0xC0, 0xFF}},      // last sector of cylinder 1023
        {16'450'560, {0, 1, 0}},                   // cylinder 1024 wraps to 0
        {16'450'560 + 300 * 16'065, {0, 1 | 0x40, 0x2C}},  // cylinder 1324 keeps bits 0 to 9
        {(uint64_t{1} << 31) - 1, {0xAC, 0x02 | 0x80, 0x2A}},
        {uint64_t{1} << 31, chs_beyond_reach},
        {uint64_t{1} << 32, chs_beyond_reach},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        EXPECT_EQ(chs_triple(c.sector, heads, sectors_per_track), c.expected);
    }
}

TEST(partition_compose_master_boot_record, writes_boot_code_slots_and_keeps_the_disk_signature) {
    const mbr_sector old = old_sector_with({});  // a wiped table; the disk signature survives
    // The partitions are given out of disk order on purpose, on a drive of 20,000,000 sectors.
    const QList<partition_item_s> found = {fat32(2'000'064, 2'016'063), ntfs(63, 2'000'063),
                                           ntfs(2'016'064, 2'016'100), fat32(16'450'560, 16'460'000)};
    const slot_plan_s plan = plan_slots(sound_table(old, 20'000'000), found);
    ASSERT_TRUE(plan.fits);
    const mbr_sector sector = compose_master_boot_record(old, plan, heads, sectors_per_track);

    // The program's own boot code replaces the 0xCC bytes.
    EXPECT_TRUE(std::equal(boot_code().begin(), boot_code().end(), sector.begin()));
    EXPECT_TRUE(std::equal(old.begin() + 440, old.begin() + 446, sector.begin() + 440));
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);

    // Slot 1: active, CHS 1,1,0 to 127,3,124, address 63, count 2,000,001.
    const std::array<uint8_t, 16> first = {0x80, 1, 1, 0, 7, 127, 3, 124, 63, 0, 0, 0, 0x81, 0x84, 0x1E, 0x00};
    // The count 2,000,063 − 63 + 1 = 2,000,001 = 0x1E8481, stored little-endian as 81 84 1E 00.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sector.begin() + 446));
    // Disk order, whatever the order found; only slot 1 is active.
    const std::vector<uint32_t> starts = {63, 2'000'064, 2'016'064, 16'450'560};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(slot_of(sector, k).u8(0), k == 0 ? 0x80 : 0x00);
        EXPECT_EQ(slot_of(sector, k).u32(8), starts[k]);
        // In disk order the types alternate: NTFS, FAT32, NTFS, FAT32.
        EXPECT_EQ(slot_of(sector, k).u8(4), k % 2 == 0 ? 7 : 12);
    }
    // Both ends are inclusive: 16,460,000 − 16,450,560 + 1 = 9,441 sectors.
    EXPECT_EQ(slot_of(sector, 3).u32(12), 16'460'000u - 16'450'560u + 1);
    EXPECT_EQ(slot_of(sector, 3).u8(1), 0);  // wrapped start cylinder: head 0, sector 1, cylinder 0
    EXPECT_EQ(slot_of(sector, 3).u8(2), 1);
    EXPECT_EQ(slot_of(sector, 3).u8(3), 0);
}

// Old entries that still describe a partition stay in their own slots, byte for byte; the
// partitions found take the free slots in disk order.
TEST(partition_plan_slots, keeps_sound_old_entries_in_their_slots) {
    const uint64_t drive_sectors = 1'000'000;
    using entries = std::vector<std::array<uint8_t, 16>>;
    // An all-zero slot, used to hold a kept entry's position in the old table.
    const auto none = slot_bytes(0, 0, 0, 0);
    struct plan_case_s {
        const char* name;
        entries old;
        QList<partition_item_s> found;
        std::array<int64_t, 4> expected;  // -1 old entry kept, 0 empty, else the start of a found partition
        int active_slot;                  // slot holding 0x80 afterwards, -1 none
        bool fits = true;
        bool signed_sector = true;
    };
    const std::vector<plan_case_s> cases = {
        {"wiped table", {}, {ntfs(600'000, 699'999), fat32(2048, 99'999)}, {2048, 600'000, 0, 0}, 0},
        {"ext4 entry left in slot 4", {none, none, none, slot_bytes(0, 0x83, 250'000, 50'000)},
         {ntfs(2048, 99'999), fat32(100'000, 199'999)}, {2048, 100'000, 0, -1}, 0},
        {"an active old entry keeps the only active flag", {none, slot_bytes(0x80, 0x83, 300'000, 1000)},
         {ntfs(2048, 99'999)}, {2048, -1, 0, 0}, 1},
        {"an entry overlapping a partition found gives way", {slot_bytes(0, 0x07, 2000, 100)},
         {ntfs(2048, 99'999)}, {2048, 0, 0, 0}, 0},
        {"a partition found inside a sound entry is left to it", {none, slot_bytes(0, 0x0F, 100'000, 500'000)},
         {ntfs(2048, 99'999), ntfs(150'000, 160'000)}, {2048, -1, 0, 0}, 0},
        {"entries that describe nothing are cleared",
         {slot_bytes(0, 0x83, 999'000, 1001), slot_bytes(0, 0x00, 100'000, 10), slot_bytes(0, 0x83, 100'000, 0),
          slot_bytes(0, 0x83, 0, 10)},
         {ntfs(2048, 99'999)}, {2048, 0, 0, 0}, 0},
        {"old sector without signature", {none, slot_bytes(0, 0x83, 100'000, 10)}, {ntfs(2048, 99'999)},
         {2048, 0, 0, 0}, 0, true, false},
        {"five partitions do not fit", {},
         {ntfs(63, 99), ntfs(100, 199), ntfs(200, 299), ntfs(300, 399), ntfs(400, 499)}, {63, 100, 200, 300}, 0, false},
        {"three found beside two kept entries do not fit",
         {slot_bytes(0, 0x83, 10'000, 10), none, slot_bytes(0, 0x83, 20'000, 10)},
         {ntfs(63, 99), ntfs(100, 199), ntfs(200, 299)}, {-1, 63, -1, 100}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unsigned case shows that entries of a sector without 0x55 0xAA are not kept.
        const mbr_sector old = old_sector_with(c.old, c.signed_sector);
        const slot_plan_s plan = plan_slots(sound_table(old, drive_sectors), c.found);
        EXPECT_EQ(plan.fits, c.fits);
        const mbr_sector sector = compose_master_boot_record(old, plan, heads, sectors_per_track);
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const auto slot = slot_of(sector, k);
            if (c.expected[k] == -1) {
                // A kept entry must come through byte for byte, its active flag included.
                EXPECT_TRUE(std::equal(c.old[k].begin(), c.old[k].end(), sector.begin() + 446 + 16 * k));
            } else if (c.expected[k] == 0) {
                EXPECT_EQ(slot.u8(4), 0);
                EXPECT_EQ(slot.u32(12), 0u);
            } else {
                EXPECT_EQ(slot.u32(8), static_cast<uint64_t>(c.expected[k]));
            }
            // At most one slot is active. The first partition found takes the flag only when no
            // kept entry already has it; in the last case it lands in slot 1.
            EXPECT_EQ(slot.u8(0) == 0x80, static_cast<int>(k) == c.active_slot);
        }
    }
}

TEST(partition_check_table_plan, refuses_what_a_master_boot_record_cannot_hold) {
    drive_item_s drive;
    drive.drive_path = "\\\\.\\PhysicalDrive0";
    drive.geometry = std::make_shared<platform::disk_geometry_s>(platform::disk_geometry_s{100, 12, 255, 63, 512});
    // The largest start or count that fits the table's 32-bit fields.
    const uint64_t max32 = 0xFFFFFFFF;
    struct plan_case_s {
        const char* name;
        QList<partition_item_s> found;
        table_write_e expected;
    };
    // The count is last − first + 1: ntfs(2048, 2048 + max32) needs max32 + 1 and is refused,
    // while ntfs(max32, 2·max32 − 1) needs exactly max32 at start max32 and passes. A fifth
    // partition is checked even though it has no slot.
    const std::vector<plan_case_s> cases = {
        {"nothing found", {}, table_write_e::nothing_to_write},
        {"disk formatted whole", {ntfs(0, 1000)}, table_write_e::starts_at_sector_zero},
        {"start beyond 32 bits", {ntfs(2048, 4096), fat32(max32 + 1, max32 + 100)}, table_write_e::beyond_32_bits},
        {"count beyond 32 bits", {ntfs(2048, 2048 + max32)}, table_write_e::beyond_32_bits},
        {"largest that fits", {ntfs(max32, max32 + max32 - 1)}, table_write_e::written},
        {"a fifth entry is checked too", {ntfs(63, 99), ntfs(100, 199), ntfs(200, 299), ntfs(300, 399),
                                          fat32(max32 + 1, max32 + 100)}, table_write_e::beyond_32_bits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_table_plan(drive, c.found).code, c.expected);
    }
    // A drive with no path is refused whatever was found.
    EXPECT_EQ(check_table_plan(drive_item_s{}, {ntfs(63, 99)}).code, table_write_e::no_drive);
}

TEST(partition_gpt_header, valid_only_with_signature_size_and_crc) {
    std::array<uint8_t, 512> sector{};
    std::copy_n("EFI PART", 8, sector.begin());
    // Revision at 8, a header size of 92 at 12, and the header's own sector, 1, at 24.
    platform::put_le(sector.data() + 8, 0x00010000, 4);
    platform::put_le(sector.data() + 12, 92, 4);
    platform::put_le(sector.data() + 24, 1, 8);
    // The CRC field is zeroed, the CRC is taken over the header size in bytes capped at 512, then
    // stored at offset 16.
    auto seal = [](std::array<uint8_t, 512>& header) {
        platform::put_le(header.data() + 16, 0, 4);
        uint32_t size = platform::byte_reader(header.data(), 512).u32(12);
        uint32_t crc = crc32_ieee(platform::byte_reader(header.data(), std::min<size_t>(size, 512)));
        platform::put_le(header.data() + 16, crc, 4);
    };
    seal(sector);
    EXPECT_TRUE(is_valid_gpt_header(platform::byte_reader(sector.data(), 512)));

    auto corrupted = sector;
    // A bit flipped after sealing leaves the stored CRC wrong.
    corrupted[24] ^= 1;
    EXPECT_FALSE(is_valid_gpt_header(platform::byte_reader(corrupted.data(), 512)));
    // Sizes below 92 or beyond the sector are refused even with a matching CRC. For 513 and
    // 0xFFFFFFFF the seal covers only the 512 bytes present.
    for (uint32_t bad_size : {91u, 513u, 0xFFFFFFFFu}) {
        auto sized = sector;
        platform::put_le(sized.data() + 12, bad_size, 4);
        seal(sized);
        EXPECT_FALSE(is_valid_gpt_header(platform::byte_reader(sized.data(), 512))) << bad_size;
    }
    // The check value of the standard CRC-32.
    EXPECT_EQ(crc32_ieee(platform::byte_reader(reinterpret_cast<const uint8_t*>("123456789"), 9)), 0xCBF43926u);
}
