// The boot region: the boot sector's layout fields, checked against each other and against the
// volume, and the boot checksum over the first eleven sectors.
#include <algorithm>

#include "disk/exfat_reader.h"
#include "disk/sector_device.h"

namespace {

constexpr uint32_t region_sectors = 12;  // boot sector, eight extended, OEM, reserved, checksum

bool fail(std::string& reason, const char* text) {
    reason = text;
    return false;
}

bool drive_ready(unsigned drive) {
    return !(drive_state(drive) & drive_status_not_ready);
}

// Reads the region at a sector of the given size; false when it cannot be read.
bool read_region(exfat_volume_s& volume, uint64_t offset, uint8_t shift, std::vector<uint8_t>& region) {
    region.assign(size_t{region_sectors} << shift, 0);
    return exfat_read(volume, offset, region.data(), region.size());
}

}  // namespace

uint32_t exfat_boot_checksum(platform::byte_reader region, uint32_t sector_bytes) {
    uint32_t checksum = 0;
    const size_t length = std::min<size_t>(region.size(), size_t{11} * sector_bytes);
    for (size_t i = 0; i < length; ++i) {
        if (i == 106 || i == 107 || i == 112) continue;  // volume flags and percent in use change freely
        checksum = ((checksum & 1) ? 0x80000000u : 0u) + (checksum >> 1) + region.u8(i);
    }
    return checksum;
}

bool exfat_parse_boot_region(platform::byte_reader region, exfat_volume_s& volume, std::string& reason) {
    if (!region.has(0, 512)) return fail(reason, "the boot sector cannot be read");
    if (!region.matches(3, "EXFAT   ")) return fail(reason, "no exFAT file system name in the boot sector");
    if (region.u16(510) != 0xAA55) return fail(reason, "the boot sector has no boot signature");
    for (size_t i = 11; i < 64; ++i)
        if (region.u8(i)) return fail(reason, "the boot sector's FAT parameter area is not zero");

    const uint8_t sector_shift = region.u8(108);
    const uint8_t cluster_shift = region.u8(109);
    if (sector_shift < 9 || sector_shift > 12) return fail(reason, "absurd bytes-per-sector shift");
    if (cluster_shift > 25 - sector_shift) return fail(reason, "absurd sectors-per-cluster shift");
    const uint32_t sector_bytes = 1u << sector_shift;
    if (!region.has(0, size_t{region_sectors} * sector_bytes)) return fail(reason, "the boot region is cut short");
    const uint32_t checksum = exfat_boot_checksum(region, sector_bytes);
    for (uint32_t at = 11 * sector_bytes; at < 12 * sector_bytes; at += 4)
        if (region.u32(at) != checksum) return fail(reason, "the boot checksum does not match");

    const uint64_t volume_length = region.u64(72);
    const uint32_t fat_offset = region.u32(80);
    const uint32_t fat_length = region.u32(84);
    const uint32_t heap_offset = region.u32(88);
    const uint32_t cluster_count = region.u32(92);
    const uint32_t root_cluster = region.u32(96);
    const uint16_t volume_flags = region.u16(106);
    const uint8_t fat_count = region.u8(110);

    // Every byte offset within the volume must fit 64 bits.
    if (volume_length > (UINT64_MAX >> sector_shift)) return fail(reason, "absurd volume length: its bytes do not fit 64 bits");
    if (fat_count != 1 && fat_count != 2) return fail(reason, "the number of FATs is neither 1 nor 2");
    if (cluster_count == 0 || cluster_count > 0xFFFFFFF5u) return fail(reason, "absurd cluster count");
    if (fat_offset < 24) return fail(reason, "the FAT overlaps the boot regions");
    const uint64_t fat_bytes_needed = (uint64_t{cluster_count} + 2) * 4;
    if (uint64_t{fat_length} << sector_shift < fat_bytes_needed) return fail(reason, "the FAT is too short for the clusters");
    if (uint64_t{fat_offset} + uint64_t{fat_length} * fat_count > heap_offset)
        return fail(reason, "the FATs overlap the cluster heap");
    if (uint64_t{heap_offset} + (uint64_t{cluster_count} << cluster_shift) > volume_length)
        return fail(reason, "the cluster heap runs past the end of the volume");
    if (root_cluster < 2 || root_cluster - 2 >= cluster_count) return fail(reason, "the root folder's cluster is outside the heap");

    volume.sector_shift = sector_shift;
    volume.cluster_shift = cluster_shift;
    volume.volume_length = volume_length;
    volume.fat_count = fat_count;
    // With two FATs, a flag says which one is in use.
    volume.active_fat = (fat_count == 2 && (volume_flags & 1)) ? 1 : 0;
    volume.fat_offset = fat_offset + volume.active_fat * fat_length;
    volume.fat_length = fat_length;
    volume.heap_offset = heap_offset;
    volume.cluster_count = cluster_count;
    volume.root_cluster = root_cluster;
    return true;
}

namespace {

// The allocation bitmap of the active FAT, from the root folder's first cluster.
void find_bitmap(exfat_volume_s& volume) {
    std::vector<uint8_t> cluster(volume.cluster_bytes());
    if (!exfat_read(volume, volume.cluster_offset(volume.root_cluster), cluster.data(), cluster.size())) return;
    platform::byte_reader entries(cluster.data(), cluster.size());
    for (size_t at = 0; at + exfat_entry_size <= cluster.size(); at += exfat_entry_size) {
        const uint8_t type = entries.u8(at);
        if (type == exfat_entry_end) return;
        if (type != exfat_entry_bitmap || (entries.u8(at + 1) & 1) != volume.active_fat) continue;
        const uint32_t first = entries.u32(at + 20);
        const uint64_t length = entries.u64(at + 24);
        // One bit per cluster, inside the heap: a longer length would only make the chain walk long.
        if (!volume.valid_cluster(first) || length < (uint64_t{volume.cluster_count} + 7) / 8 ||
            length > volume.heap_bytes())
            return;
        // The bitmap's clusters follow the FAT; a volume whose chain is gone still has them in a row.
        exfat_extent_s extent = exfat_stream_extent(volume, first, length, exfat_layout_e::chain);
        if (!extent.complete) extent = exfat_stream_extent(volume, first, length, exfat_layout_e::consecutive);
        if (!extent.complete) return;
        volume.bitmap_length = length;
        volume.bitmap_runs = std::move(extent.runs);
        uint64_t start = 0;
        for (const exfat_run_s& run : volume.bitmap_runs) {
            volume.bitmap_run_starts.push_back(start);
            start += uint64_t{run.count} * volume.cluster_bytes();
        }
        return;
    }
}

}  // namespace

uint8_t exfat_mount(unsigned drive, uint32_t start_sector, exfat_volume_s& volume, std::string& reason) {
    volume = exfat_volume_s{};
    volume.drive = static_cast<uint8_t>(drive);
    volume.start_sector = start_sector;
    if (drive >= drive_table_size || (drive_prepare(drive) & drive_status_not_ready) || !drive_ready(drive)) {
        reason = "the drive is not ready";
        return exfat_not_ready;
    }
    std::vector<uint8_t> region;
    uint8_t boot[512];
    if (!exfat_read(volume, 0, boot, sizeof boot)) {
        reason = "the boot sector cannot be read";
        return exfat_disk_error;
    }
    platform::byte_reader first(boot, sizeof boot);
    const uint8_t shift = first.u8(108);
    bool parsed;
    if (shift >= 9 && shift <= 12 && read_region(volume, 0, shift, region))
        parsed = exfat_parse_boot_region(platform::byte_reader(region.data(), region.size()), volume, reason);
    else
        parsed = exfat_parse_boot_region(first, volume, reason);  // cannot hold: it says why
    if (!parsed) {
        // The backup region follows the main one; its sector size is whatever it says.
        std::string main_reason = reason;
        for (uint8_t backup_shift = 9; backup_shift <= 12 && !parsed; ++backup_shift) {
            std::string ignored;
            parsed = read_region(volume, uint64_t{region_sectors} << backup_shift, backup_shift, region) &&
                     platform::byte_reader(region.data(), region.size()).u8(108) == backup_shift &&
                     exfat_parse_boot_region(platform::byte_reader(region.data(), region.size()), volume, ignored);
        }
        if (!parsed) {
            reason = main_reason;
            return exfat_no_file_system;
        }
        volume.from_backup = true;
    }
    find_bitmap(volume);
    return exfat_ok;
}
