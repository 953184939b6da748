/*
 * Derives a cluster grid from the volume's first 512 bytes. It recognises NTFS and exFAT by the
 * name at offset 3 and takes other sectors starting with a jump byte as FAT. Each branch computes
 * the cluster size in bytes (unit) and the byte offset where clusters begin (origin). Any
 * unrecognised boot sector, or a result that fails the final bounds checks, gives the
 * default-constructed grid.
 */
#include "calloway/cluster_grid.h"

namespace calloway {

namespace {

constexpr uint64_t max_cluster = 2u << 20;

bool power_of_two(uint64_t value) {
    return value && (value & (value - 1)) == 0;
}

std::optional<cluster_grid_s> fat_grid(const platform::byte_reader& boot) {
    uint64_t sector = boot.u16(11);
    uint64_t per_cluster = boot.u8(13);
    uint64_t reserved = boot.u16(14);
    uint64_t fats = boot.u8(16);
    uint64_t root_entries = boot.u16(17);
    // A zero 16-bit FAT size means the 32-bit field at 36 holds it.
    uint64_t fat_size = boot.u16(22) ? boot.u16(22) : boot.u32(36);
    if (!power_of_two(sector) || sector < 512 || sector > 4096 || !power_of_two(per_cluster) || reserved == 0 ||
        fats == 0 || fats > 4 || fat_size == 0)
        return std::nullopt;
    // Root entries take 32 bytes each, rounded up to whole sectors: 512 entries make 16384 bytes,
    // which is 32 sectors of 512.
    uint64_t root_sectors = (root_entries * 32 + sector - 1) / sector;
    // Example: 512-byte sectors, 8 per cluster, 32 reserved, 2 FATs of 1000 sectors and no root
    // entries give unit 4096 and origin (32 + 2000) × 512 = 1040384.
    return cluster_grid_s{sector * per_cluster, (reserved + fats * fat_size + root_sectors) * sector};
}

}  // namespace

cluster_grid_s read_cluster_grid(volume_reader_c& volume) {
    cluster_grid_s sectors;
    platform::byte_reader boot = volume.view(0, 512);
    if (!boot.has(0, 512) || boot.u16(510) != 0xAA55) return sectors;
    std::optional<cluster_grid_s> grid;
    if (boot.matches(3, "NTFS    ")) {
        uint64_t sector = boot.u16(11);
        int8_t per_cluster = static_cast<int8_t>(boot.u8(13));
        // A negative value is a power-of-two exponent: -12 gives 4096 bytes.
        uint64_t cluster = per_cluster < 0 ? 1ull << -per_cluster : sector * static_cast<uint64_t>(per_cluster);
        if (power_of_two(sector) && sector >= 512) grid = cluster_grid_s{cluster, 0};
    } else if (boot.matches(3, "EXFAT   ")) {
        uint8_t sector_shift = boot.u8(108);
        uint8_t cluster_shift = boot.u8(109);
        if (sector_shift >= 9 && sector_shift <= 12 && cluster_shift <= 16)
            grid = cluster_grid_s{1ull << (sector_shift + cluster_shift), uint64_t(boot.u32(88)) << sector_shift};
    } else if (boot.u8(0) == 0xEB || boot.u8(0) == 0xE9) {
        grid = fat_grid(boot);
    }
    // The unit must be a power of two from 512 bytes to 2 MiB, and the origin sector-aligned and
    // inside the volume.
    if (!grid || !power_of_two(grid->unit) || grid->unit < 512 || grid->unit > max_cluster || grid->origin % 512 ||
        grid->origin >= volume.size())
        return sectors;
    return *grid;
}

}  // namespace calloway
