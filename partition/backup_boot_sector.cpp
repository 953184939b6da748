#include "partition/backup_boot_sector.h"

#include <array>

namespace {

constexpr uint64_t no_sector = ~uint64_t{0};

// The FAT begins with the media byte and then all ones (cluster 0 and 1 entries).
bool fat_begins_at(uint64_t sector, uint8_t media, const sector_read_fn& read) {
    std::array<uint8_t, 512> bytes{};
    if (sector == no_sector || !read(sector, bytes.data())) return false;
    return bytes[0] == media && bytes[1] == 0xFF && bytes[2] == 0xFF && (bytes[3] & 0x0F) == 0x0F;
}

bool fat32_structures_at(uint64_t start, platform::byte_reader boot, const sector_read_fn& read) {
    const uint64_t reserved = boot.u16(14), fat_sectors = boot.u32(36);
    const uint8_t media = boot.u8(21);
    if (!fat_begins_at(start + reserved, media, read)) return false;
    return boot.u8(16) < 2 || fat_begins_at(start + reserved + fat_sectors, media, read);
}

bool file_record_at(uint64_t sector, const sector_read_fn& read) {
    std::array<uint8_t, 512> bytes{};
    return sector != no_sector && read(sector, bytes.data()) && platform::byte_reader(bytes).matches(0, "FILE");
}

uint64_t ntfs_cluster_sectors(platform::byte_reader boot) {
    const uint8_t value = boot.u8(13);
    if (value <= 0x80) return value;
    const unsigned shift = 256u - value;  // a negative power of two, in bytes
    return shift >= 9 && shift < 32 ? (uint64_t{1} << shift) / 512 : 0;
}

// The master file table or its mirror begins with a file record where the boot sector says.
bool ntfs_structures_at(uint64_t start, platform::byte_reader boot, const sector_read_fn& read) {
    const uint64_t cluster = ntfs_cluster_sectors(boot);
    if (cluster == 0) return false;
    for (size_t offset : {48, 56}) {
        const uint64_t lcn = boot.u64(offset);
        if (lcn > (no_sector - start) / cluster) continue;
        if (file_record_at(start + lcn * cluster, read)) return true;
    }
    return false;
}

}  // namespace

uint64_t volume_start_from_boot_sector(const boot_sector_match_s& match, platform::byte_reader boot_sector,
                                       uint64_t at, const sector_read_fn& read) {
    uint64_t copy_offset = 0;  // sectors from the volume's start to the copy
    bool fat32 = match.file_system == QStringLiteral("FAT32");
    if (fat32) {
        copy_offset = boot_sector.u16(50);
        if (copy_offset == 0 || copy_offset >= boot_sector.u16(14)) return at;  // no copy in the reserved area
    } else {
        copy_offset = match.sector_count - 1;  // the copy follows the counted sectors
    }
    if (copy_offset == 0 || at < copy_offset) return at;
    const uint64_t primary = at - copy_offset;
    auto structures_at = [&](uint64_t start) {
        return fat32 ? fat32_structures_at(start, boot_sector, read) : ntfs_structures_at(start, boot_sector, read);
    };
    return !structures_at(at) && structures_at(primary) ? primary : at;
}
