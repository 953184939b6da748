/*
 * Builds the sector 0 that a partition table rewrite writes. plan_slots runs first: sound old
 * entries keep their slots when the sector is signed and no partition still to place overlaps
 * them, then the found partitions not yet covered fill the free slots in start-sector order.
 * compose_master_boot_record then starts from the old sector's bytes and applies that plan slot by
 * slot. chs_triple and the helpers below encode a found partition's slot as both CHS and LBA
 * values for the drive's geometry.
 */
#include "partition/master_boot_record.h"

#include <algorithm>
#include <cstring>

#include "partition/boot_code.h"
#include "platform/byte_reader.h"

namespace {

constexpr uint8_t status_active = 0x80;
constexpr uint8_t status_inactive = 0x00;

struct sector_range_s {
    uint64_t first = 0;
    // Both ends count as inside the range, so [10, 20] and [20, 30] overlap because they share
    // sector 20.
    uint64_t last = 0;  // inclusive
};

bool overlaps(const sector_range_s& a, const sector_range_s& b) {
    return a.first <= b.last && b.first <= a.last;
}

void put_chs(uint8_t* destination, uint64_t sector, uint32_t heads, uint32_t sectors_per_track) {
    chs_triple_s triple = chs_triple(sector, heads, sectors_per_track);
    std::copy(triple.begin(), triple.end(), destination);
}

void put_slot(uint8_t* slot, uint8_t status, const partition_item_s& partition, uint32_t heads,
              uint32_t sectors_per_track) {
    // Slot layout: status, start CHS, type (low byte only), end CHS, then the start and the sector
    // count as 32-bit little-endian numbers, each cut to its low 32 bits.
    slot[0] = status;
    put_chs(slot + 1, partition.start_sector, heads, sectors_per_track);
    slot[4] = static_cast<uint8_t>(partition.partition_type & 0xFF);
    put_chs(slot + 5, partition.end_sector, heads, sectors_per_track);
    platform::put_le(slot + 8, partition.start_sector & 0xFFFFFFFFu, 4);
    platform::put_le(slot + 12, (partition.end_sector - partition.start_sector + 1) & 0xFFFFFFFFu, 4);
}

bool overlaps_any(const old_entry_s& entry, const QList<partition_item_s>& partitions) {
    // The old entry's last sector is start + count - 1, so it uses the same inclusive ranges as
    // the found partitions.
    const sector_range_s range{entry.start, entry.last()};
    return std::any_of(partitions.begin(), partitions.end(), [&](const partition_item_s& partition) {
        return overlaps(range, {partition.start_sector, partition.end_sector});
    });
}

}  // namespace

chs_triple_s chs_triple(uint64_t sector, uint32_t heads, uint32_t sectors_per_track) {
    // Zero geometry would divide by zero below, so it gets the maximum triple like a sector that
    // lies too far out.
    if (sector >= (uint64_t{1} << 31) || heads == 0 || sectors_per_track == 0) return chs_beyond_reach;
    uint64_t track = sector / sectors_per_track;
    uint64_t sector_in_track = sector % sectors_per_track + 1;
    uint64_t head = track % heads;
    uint64_t cylinder = track / heads;
    // Example with 255 heads and 63 sectors per track: sector 2048 lies on track 32 at sector 33,
    // head 32, cylinder 0, giving {32, 33, 0}. For cylinder 1023, bits 8-9 shifted right by two
    // become 0xC0 in the second byte. The byte casts drop any higher cylinder bits.
    return {static_cast<uint8_t>(head & 0xFF),
            static_cast<uint8_t>((sector_in_track & 0x3F) | ((cylinder >> 2) & 0xC0)),
            static_cast<uint8_t>(cylinder & 0xFF)};
}

slot_plan_s plan_slots(const old_table_s& old, const QList<partition_item_s>& found) {
    slot_plan_s plan;
    QList<partition_item_s> to_place;
    for (const auto& partition : found)
        if (!found_is_covered(old, partition)) to_place.append(partition);
    std::sort(to_place.begin(), to_place.end(), [](const partition_item_s& a, const partition_item_s& b) {
        return a.start_sector < b.start_sector;
    });
    bool any_active = false;
    for (size_t k = 0; k < mbr_slot_count; ++k) {
        const old_entry_s& entry = old.entries[k];
        // Without 0x55AA the old slots are not a table, so every slot is left free for the found
        // partitions.
        if (old.signed_sector && entry.sound && !overlaps_any(entry, to_place)) {
            plan.use[k] = slot_use_e::old_entry;
            // Records whether a kept entry is already marked bootable, so that a found partition
            // is not also made active.
            any_active = any_active || entry.status == status_active;
        }
    }
    qsizetype next = 0;
    for (size_t k = 0; k < mbr_slot_count && next < to_place.size(); ++k) {
        if (plan.use[k] != slot_use_e::empty) continue;
        plan.use[k] = slot_use_e::found;
        plan.found[k] = to_place[next++];
        // A disk with nothing bootable left gets its first partition found made active.
        if (!any_active && plan.active_slot == mbr_slot_count) plan.active_slot = k;
    }
    // Fills stay false when the found partitions ran out of free slots; the ones that did not fit
    // are left off the plan.
    plan.fits = next == to_place.size();
    return plan;
}

mbr_sector compose_master_boot_record(std::span<const uint8_t, mbr_sector_bytes> old_sector,
                                      const slot_plan_s& plan, uint32_t heads, uint32_t sectors_per_track) {
    mbr_sector sector{};
    // The old bytes are copied first so that bytes 440-445 and the kept entries survive, and then
    // the boot code is written over the front.
    std::copy(old_sector.begin(), old_sector.end(), sector.begin());
    const auto& code = boot_code();
    std::copy(code.begin(), code.end(), sector.begin());
    for (size_t k = 0; k < mbr_slot_count; ++k) {
        uint8_t* slot = sector.data() + mbr_table_offset + k * mbr_slot_bytes;
        switch (plan.use[k]) {
        case slot_use_e::old_entry: break;  // the old bytes stay as they were
        case slot_use_e::found:
            put_slot(slot, k == plan.active_slot ? status_active : status_inactive, plan.found[k], heads,
                     sectors_per_track);
            break;
        case slot_use_e::empty: std::memset(slot, 0, mbr_slot_bytes); break;
        }
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}
