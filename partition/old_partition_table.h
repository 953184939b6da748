#pragma once
// The table a rewrite finds in sector 0: which of its entries still describe a partition, and
// whether the table as a whole is intact (then it is not lost and must not be replaced).
#include <QList>
#include <array>
#include <cstdint>
#include <span>

#include "partition/partition_item.h"
#include "platform/byte_reader.h"

constexpr size_t old_table_slots = 4;

struct old_entry_s {
    uint8_t status = 0;
    uint8_t type = 0;
    uint64_t start = 0;
    uint64_t count = 0;
    bool sound = false;  // a non-empty partition inside the drive, behind sector 0
    bool good = false;   // sound, and for a type whose boot sector we know, that boot sector is there

    bool blank() const { return type == 0 && start == 0 && count == 0; }
    uint64_t last() const { return start + count - 1; }
};

struct old_table_s {
    bool signed_sector = false;  // 0x55AA: without it the slots are not a table at all
    std::array<old_entry_s, old_table_slots> entries{};
};

// The four slots of sector 0; `sound` is set, `good` is left to mark_good_entries.
old_table_s read_old_table(std::span<const uint8_t> sector, uint64_t drive_sectors);

// True when the type names a file system whose first sector we can recognise (FAT, NTFS).
bool type_has_known_boot_sector(uint8_t type);
// True when the sector is a boot sector of the file system family the type names.
bool boot_sector_fits_type(uint8_t type, platform::byte_reader sector);

// A found partition is covered when a good entry already holds it: the same start, or inside
// the entry's range (a logical partition in an extended one, a disk image inside a volume).
bool found_is_covered(const old_table_s& table, const partition_item_s& found);

// Every entry used points at what it describes and every partition found is covered: the
// table is not lost.
bool old_table_is_intact(const old_table_s& table, const QList<partition_item_s>& found);
