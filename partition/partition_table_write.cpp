/*
 * Builds a new sector 0 from the found partitions and writes it, and can write a saved sector 0
 * back. rewrite_partition_table runs the disk-free checks of check_table_plan first.
 * open_for_rewrite then reopens the drive read-write, confirms its identity and sector size, reads
 * sectors 0 and 1 and rejects GPT disks. The old table is parsed, mark_good_entries probes its
 * entries, and plan_slots decides which slots keep old entries and which take finds. The old
 * sector is saved to a backup file before write_sector_zero writes and flushes;
 * table_write_message turns each result into one line for the user.
 */
#include "partition/partition_table_write.h"

#include <algorithm>
#include <memory>

#include "partition/gpt_header.h"
#include "partition/master_boot_record.h"
#include "partition/old_partition_table.h"
#include "partition/sector_zero_backup.h"
#include "platform/byte_reader.h"

namespace {

constexpr uint64_t sector_bytes = 512;
constexpr uint64_t max_32_bit = 0xFFFFFFFFu;

struct aligned_free_s {
    void operator()(void* buffer) const { platform::aligned_free(buffer); }
};

table_write_result_s fail(table_write_e code, std::string detail = {}) {
    return {code, std::move(detail)};
}

// Testing end >= start first keeps the subtraction from wrapping; the length end - start + 1 must
// then be at most 2^32 - 1, so a partition of 2^32 sectors (end - start = 2^32 - 1) is refused.
bool fits_table(const partition_item_s& partition) {
    return partition.end_sector >= partition.start_sector && partition.start_sector <= max_32_bit &&
           partition.end_sector - partition.start_sector < max_32_bit;
}

}  // namespace

QString table_write_message(const table_write_result_s& result) {
    QString text;
    switch (result.code) {
    case table_write_e::written: text = "The partition table was written to sector 0."; break;
    case table_write_e::no_drive: text = "No drive has been chosen."; break;
    case table_write_e::search_running: text = "The search is still running."; break;
    case table_write_e::not_searched: text = "The drive has not been searched, or could not be opened."; break;
    case table_write_e::nothing_to_write:
        text = "No partition was found: nothing written (the boot code alone would replace a working boot loader).";
        break;
    case table_write_e::starts_at_sector_zero:
        text = "A partition starts at sector 0 (a disk formatted whole): writing would overwrite its boot sector.";
        break;
    case table_write_e::beyond_32_bits:
        text = "A partition lies beyond what a master boot record can hold (start or size of 2^32 sectors or more).";
        break;
    case table_write_e::no_geometry: text = "The drive's geometry is unknown."; break;
    case table_write_e::open_failed: text = "The drive cannot be opened for writing"; break;
    case table_write_e::sector_size: text = "Only drives of 512-byte sectors can be repaired."; break;
    case table_write_e::drive_changed:
        text = "The drive is no longer the one that was searched (another disk, or its size changed).";
        break;
    case table_write_e::read_failed: text = "The drive's first sectors cannot be read"; break;
    case table_write_e::gpt_disk:
        text = "The drive has a valid GPT partition table: it is not lost, and an MBR would hide it.";
        break;
    case table_write_e::write_failed: text = "Writing sector 0 failed"; break;
    case table_write_e::flush_failed: text = "Sector 0 could not be flushed to the disk"; break;
    case table_write_e::table_intact:
        text = "Sector 0 holds an intact partition table (every entry points at its partition and lists what "
               "was found): it is not lost; nothing written.";
        break;
    case table_write_e::nothing_new:
        text = "Every partition found is already in the partition table: nothing written.";
        break;
    case table_write_e::too_many_partitions:
        text = "The partitions found and the old entries kept do not fit the table's four slots: nothing written.";
        break;
    case table_write_e::backup_failed: text = "The old sector 0 could not be saved, so nothing was written"; break;
    case table_write_e::backup_unreadable: text = "The backup cannot be used"; break;
    case table_write_e::backup_other_disk:
        text = "The backup was saved from another disk (its disk signature differs): nothing written.";
        break;
    }
    // A system detail is appended after a colon and closed with a full stop; otherwise a message
    // that lacks a closing full stop gets one.
    if (!result.detail.empty()) text += QStringLiteral(": ") + QString::fromStdString(result.detail) + ".";
    else if (!text.endsWith('.')) text += '.';
    return text;
}

// Checks run in order and stop at the first failure, so a list holding both a sector-0 start and
// an oversized entry reports whichever comes first.
table_write_result_s check_table_plan(const drive_item_s& drive, const QList<partition_item_s>& found) {
    if (drive.drive_path.isEmpty() || !drive.geometry) return fail(table_write_e::no_drive);
    // A geometry with zero heads per cylinder or zero sectors per track gives no CHS values, so it
    // is reported as unknown.
    if (drive.geometry->tracks_per_cylinder == 0 || drive.geometry->sectors_per_track == 0)
        return fail(table_write_e::no_geometry);
    if (found.isEmpty()) return fail(table_write_e::nothing_to_write);
    for (const auto& partition : found) {
        // A start at sector 0 means the volume's boot sector is sector 0 itself, which the new
        // table would overwrite.
        if (partition.start_sector == 0) return fail(table_write_e::starts_at_sector_zero);
        if (!fits_table(partition)) return fail(table_write_e::beyond_32_bits);
    }
    return {};
}

namespace {

using sector_buffer = std::unique_ptr<uint8_t, aligned_free_s>;

struct opened_drive_s {
    platform::device_handle device;
    // Both sectors are read into one aligned buffer; its first sector later serves as the write
    // buffer for the new sector 0.
    sector_buffer buffer;  // sectors 0 and 1 as read
    uint64_t sectors = 0;
};

// Opens the drive for writing and reads its first two sectors; refuses drives of other sector
// sizes and disks whose sector 1 holds a GPT header.
table_write_result_s open_for_rewrite(const drive_item_s& drive, opened_drive_s& out,
                                      const platform::device_identity_s* searched_identity) {
    out.device = platform::device_open(drive.drive_path.toStdString(), platform::access_read | platform::access_write,
                                       platform::open_no_buffering);
    if (!out.device) return fail(table_write_e::open_failed, platform::last_error());
    if (platform::device_sector_size(out.device) != sector_bytes) return fail(table_write_e::sector_size);
    // With an identity given, the device opened now must equal the one recorded by the search;
    // restore passes nullptr and relies on the disk-signature check instead.
    if (searched_identity && !(platform::device_identity(out.device) == *searched_identity))
        return fail(table_write_e::drive_changed);
    out.buffer.reset(static_cast<uint8_t*>(platform::aligned_alloc_buffer(2 * sector_bytes)));
    if (!out.buffer) return fail(table_write_e::read_failed, "out of memory");
    int64_t n = platform::device_read(out.device, out.buffer.get(), 2 * sector_bytes, 0);
    // A short read that is not negative means the device ended before two sectors; a negative one
    // carries the system's error text.
    if (n != static_cast<int64_t>(2 * sector_bytes))
        return fail(table_write_e::read_failed, n < 0 ? platform::last_error() : "the drive is too short");
    // On 512-byte-sector disks a GPT header sits in sector 1; writing an MBR there would hide that
    // table.
    if (is_valid_gpt_header(platform::byte_reader(out.buffer.get() + sector_bytes, sector_bytes)))
        return fail(table_write_e::gpt_disk);
    out.sectors = platform::device_size(out.device) / sector_bytes;
    return {};
}

// Marks the sound entries whose first sector holds the boot sector their type names (or
// whose type names none we know).
void mark_good_entries(old_table_s& table, const platform::device_handle& device) {
    sector_buffer sector(static_cast<uint8_t*>(platform::aligned_alloc_buffer(sector_bytes)));
    for (auto& entry : table.entries) {
        if (!entry.sound) continue;
        // An entry whose type names no known boot sector cannot be checked and counts as good. Any
        // other entry is good only when its first sector reads fully and fits its type.
        if (!type_has_known_boot_sector(entry.type)) {
            entry.good = true;
            continue;
        }
        // A failed allocation or a short read marks the entry not good; the write goes on.
        entry.good = sector &&
                     platform::device_read(device, sector.get(), sector_bytes, entry.start * sector_bytes) ==
                         static_cast<int64_t>(sector_bytes) &&
                     boot_sector_fits_type(entry.type, platform::byte_reader(sector.get(), sector_bytes));
    }
}

table_write_result_s write_sector_zero(const platform::device_handle& device, uint8_t* buffer, const mbr_sector& sector) {
    std::copy(sector.begin(), sector.end(), buffer);
    if (platform::device_write(device, buffer, sector_bytes, 0) != static_cast<int64_t>(sector_bytes))
        return fail(table_write_e::write_failed, platform::last_error());
    // Success is reported only after the flush, so a sector still held in a cache does not count
    // as written.
    if (!platform::device_flush(device)) return fail(table_write_e::flush_failed, platform::last_error());
    return {};
}

mbr_sector first_sector(const uint8_t* buffer) {
    mbr_sector sector{};
    std::copy(buffer, buffer + sector_bytes, sector.begin());
    return sector;
}

}  // namespace

table_write_result_s rewrite_partition_table(const drive_item_s& drive,
                                             const platform::device_identity_s& searched_identity,
                                             const QList<partition_item_s>& found, const QString& backup_file,
                                             QString* saved_to) {
    if (auto plan = check_table_plan(drive, found); !plan.ok()) return plan;
    opened_drive_s opened;
    if (auto result = open_for_rewrite(drive, opened, &searched_identity); !result.ok()) return result;
    // This copy of sector 0 as read feeds the table parse, the backup file and
    // compose_master_boot_record.
    const mbr_sector old = first_sector(opened.buffer.get());

    old_table_s table = read_old_table(old, opened.sectors);
    mark_good_entries(table, opened.device);
    // An intact table, whose entries point at their partitions and list what was found, means
    // nothing is lost; nothing is saved or written.
    if (old_table_is_intact(table, found)) return fail(table_write_e::table_intact);
    const slot_plan_s plan = plan_slots(table, found);
    if (!plan.fits) return fail(table_write_e::too_many_partitions);
    // At least one slot must take a found partition; a plan that only keeps old entries would add
    // nothing.
    if (std::none_of(plan.use.begin(), plan.use.end(), [](slot_use_e use) { return use == slot_use_e::found; }))
        return fail(table_write_e::nothing_new);

    // The old sector 0 is saved before anything is written, so the rewrite can be undone.
    std::string reason;
    // A failed save returns before any write, so the disk stays as it was.
    if (!save_sector_zero(backup_file, old, reason)) return fail(table_write_e::backup_failed, reason);
    // Set as soon as the save succeeds, so even if the write below fails, the caller can point the
    // user at the backup.
    if (saved_to) *saved_to = backup_file;
    const mbr_sector sector =
        compose_master_boot_record(old, plan, drive.geometry->tracks_per_cylinder, drive.geometry->sectors_per_track);
    return write_sector_zero(opened.device, opened.buffer.get(), sector);
}

table_write_result_s restore_partition_table(const drive_item_s& drive, const QString& backup_file) {
    // Restore needs no geometry and no search: only a path is checked before the file is loaded.
    if (drive.drive_path.isEmpty()) return fail(table_write_e::no_drive);
    std::string reason;
    const auto saved = load_sector_zero(backup_file, reason);
    if (!saved) return fail(table_write_e::backup_unreadable, reason);
    opened_drive_s opened;
    if (auto result = open_for_rewrite(drive, opened, nullptr); !result.ok()) return result;
    // The rewrite keeps bytes 440-445, so a backup of this disk carries the disk's signature.
    if (!std::equal(saved->begin() + 440, saved->begin() + 446, opened.buffer.get() + 440))
        return fail(table_write_e::backup_other_disk);
    // The saved sector is written as it is, with no table checks, and flushed as in a rewrite.
    return write_sector_zero(opened.device, opened.buffer.get(), *saved);
}
