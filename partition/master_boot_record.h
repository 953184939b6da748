#pragma once
// Sector 0 as the partition table rewrite writes it: our boot code, the disk signature kept,
// four partition table slots and the boot signature.
#include <QList>
#include <array>
#include <cstdint>
#include <span>

#include "partition/old_partition_table.h"
#include "partition/partition_item.h"

constexpr size_t mbr_sector_bytes = 512;
constexpr size_t mbr_boot_code_bytes = 440;
constexpr size_t mbr_table_offset = 446;
constexpr size_t mbr_slot_bytes = 16;
constexpr size_t mbr_slot_count = 4;

using mbr_sector = std::array<uint8_t, mbr_sector_bytes>;
using chs_triple_s = std::array<uint8_t, 3>;  // head, sector with cylinder bits 8-9, cylinder bits 0-7

// Sectors at or beyond 2^31 get the conventional maximum triple.
constexpr chs_triple_s chs_beyond_reach = {0xFE, 0xFF, 0xFF};

// The CHS triple of a sector for the drive's heads (tracks per cylinder) and sectors per
// track; cylinders above 1023 wrap. Both geometry values must be non-zero.
chs_triple_s chs_triple(uint64_t sector, uint32_t heads, uint32_t sectors_per_track);

// Which slot gets what: the old table's sound entries stay in their own slots, unless a
// partition found and not already covered by a good entry overlaps them; the partitions to
// place fill the remaining slots in disk order.
enum class slot_use_e { empty, old_entry, found };
struct slot_plan_s {
    std::array<slot_use_e, mbr_slot_count> use{};
    std::array<partition_item_s, mbr_slot_count> found{};  // for the slots used by found partitions
    size_t active_slot = mbr_slot_count;                    // a found partition made active, if any
    bool fits = true;  // false: more partitions to place than free slots
};
slot_plan_s plan_slots(const old_table_s& old, const QList<partition_item_s>& found);

// Sector 0 built from the old one and the plan: boot code over bytes 0-439, bytes 440-445
// kept, kept entries byte for byte (status included), found partitions with CHS values for
// the geometry, empty slots zeroed, 0x55AA.
mbr_sector compose_master_boot_record(std::span<const uint8_t, mbr_sector_bytes> old_sector,
                                      const slot_plan_s& plan, uint32_t heads, uint32_t sectors_per_track);
