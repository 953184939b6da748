/*
 * Judges the partition table already in sector 0. read_old_table decodes the four slots and marks
 * each one sound when it holds a non-empty range that begins after sector 0 and ends inside the
 * drive. boot_sector_fits_type checks a partition's first sector against its type.
 * found_is_covered and old_table_is_intact read `good`, which is not set here, so it must be
 * filled in before they are called.
 */
#include "partition/old_partition_table.h"

#include <algorithm>

namespace {

constexpr size_t table_offset = 446;
constexpr size_t slot_bytes = 16;

bool is_fat_type(uint8_t type) {
    // Example: 0x1B & 0xEF gives 0x0B and 0x17 gives 0x07, so a hidden type counts as its visible
    // form.
    switch (type & 0xEF) {  // the hidden variants differ in bit 4
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
    }
}

bool is_ntfs_type(uint8_t type) {
    return (type & 0xEF) == 0x07;  // NTFS or exFAT
}

bool signed_boot_sector(platform::byte_reader sector) {
    return sector.has(0, 512) && sector.u8(510) == 0x55 && sector.u8(511) == 0xAA;
}

bool plausible_fat_parameters(platform::byte_reader sector) {
    const uint32_t bytes = sector.u16(11), per_cluster = sector.u8(13), fats = sector.u8(16);
    const bool bytes_ok = bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
    // The power-of-two test works because n & (n - 1) clears the lowest set bit: 8 & 7 is 0 and
    // passes, 6 & 5 is 4 and fails.
    return bytes_ok && per_cluster != 0 && (per_cluster & (per_cluster - 1)) == 0 && sector.u16(14) != 0 &&
           (fats == 1 || fats == 2);
}

}  // namespace

old_table_s read_old_table(std::span<const uint8_t> sector, uint64_t drive_sectors) {
    old_table_s table;
    const platform::byte_reader bytes(sector);
    table.signed_sector = bytes.has(0, 512) && bytes.u8(510) == 0x55 && bytes.u8(511) == 0xAA;
    if (!table.signed_sector) return table;
    for (size_t k = 0; k < old_table_slots; ++k) {
        const auto slot = bytes.sub(table_offset + k * slot_bytes, slot_bytes);
        old_entry_s& entry = table.entries[k];
        entry.status = slot.u8(0);
        entry.type = slot.u8(4);
        entry.start = slot.u32(8);
        entry.count = slot.u32(12);
        // Both values come from 32-bit fields, so their sum cannot overflow. Example: start 2048
        // and count 1000 on a 3000-sector drive ends past the drive and is not sound.
        entry.sound = entry.type != 0 && entry.count != 0 && entry.start != 0 &&
                      entry.start + entry.count <= drive_sectors;
    }
    return table;
}

bool type_has_known_boot_sector(uint8_t type) {
    return is_fat_type(type) || is_ntfs_type(type);
}

bool boot_sector_fits_type(uint8_t type, platform::byte_reader sector) {
    if (!signed_boot_sector(sector)) return false;
    if (is_ntfs_type(type)) return sector.matches(3, "NTFS    ") || sector.matches(3, "EXFAT   ");
    if (is_fat_type(type)) return plausible_fat_parameters(sector);
    // A type whose boot sector layout is not known accepts any sector that carries the signature.
    return true;
}

bool found_is_covered(const old_table_s& table, const partition_item_s& found) {
    return std::any_of(table.entries.begin(), table.entries.end(), [&](const old_entry_s& entry) {
        return entry.good && entry.start <= found.start_sector && found.end_sector <= entry.last();
    });
}

bool old_table_is_intact(const old_table_s& table, const QList<partition_item_s>& found) {
    if (!table.signed_sector) return false;
    bool any_entry = false;
    for (const auto& entry : table.entries) {
        if (entry.blank()) continue;
        // A used entry that is not good makes the whole table count as damaged. Because of this,
        // every entry that reaches the overlap test is sound, and its last() does not wrap.
        if (!entry.good) return false;
        any_entry = true;
    }
    if (!any_entry) return false;
    // Two entries over one range mean the table itself is damaged.
    for (size_t a = 0; a < old_table_slots; ++a)
        for (size_t b = a + 1; b < old_table_slots; ++b) {
            const auto &x = table.entries[a], &y = table.entries[b];
            if (!x.blank() && !y.blank() && x.start <= y.last() && y.start <= x.last()) return false;
        }
    // Holds trivially when nothing was found, so the result then rests on the entries alone.
    return std::all_of(found.begin(), found.end(), [&](const partition_item_s& f) { return found_is_covered(table, f); });
}
