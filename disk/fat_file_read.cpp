// Reading a file's data along its cluster chain, or from its first cluster on through the
// clusters the FAT shows free (a deleted file, whose chain has been cleared).
#include <algorithm>
#include <cstring>

#include "disk/fat_internal.h"
#include "disk/sector_device.h"

using namespace fat_detail;

namespace {

uint8_t fail(fat_file& file, uint8_t result) {
    file.flags |= fat_file_error;
    return result;
}

// The cluster after `cluster`: the chain's next one, or for a deleted file the next cluster the
// FAT shows free. A cluster now allocated holds a live file's data, not the deleted file's.
uint32_t following_cluster(fat_volume& volume, uint32_t cluster, bool contiguous) {
    if (!contiguous) return next_cluster(volume, cluster);
    for (uint32_t candidate = cluster + 1;; ++candidate) {
        if (candidate >= volume.fat_entries) return candidate;  // past the volume: not a cluster
        uint32_t entry = next_cluster(volume, candidate);
        if (entry == fat_entry_unreadable || entry == 0) return entry == 0 ? candidate : entry;
    }
}

// Whether the file goes on in the cluster right after `cluster` on the disk: one FAT entry
// looked at, where following_cluster may search far ahead for a free one.
bool goes_on_next_to(fat_volume& volume, uint32_t cluster, bool contiguous) {
    const uint32_t adjacent = cluster + 1;
    if (adjacent >= volume.fat_entries) return false;
    return contiguous ? next_cluster(volume, adjacent) == 0 : next_cluster(volume, cluster) == adjacent;
}

// At the start of each cluster: the cluster that holds the data at file.position.
uint8_t enter_cluster(fat_file& file, bool contiguous) {
    uint32_t cluster;
    if (file.position == 0)
        cluster = file.first_cluster;
    else
        cluster = following_cluster(*file.volume, file.cluster, contiguous);
    if (cluster == fat_entry_unreadable) return fail(file, fat_disk_error);
    if (cluster < 2) return fail(file, fat_internal_error);
    file.cluster = cluster;
    return fat_ok;
}

}  // namespace

uint8_t fat_read_file(fat_file* file, void* destination, uint32_t byte_count, uint32_t* bytes_read,
                      bool contiguous) {
    if (bytes_read) *bytes_read = 0;
    if (!file) return fat_invalid_object;
    if (uint8_t result = validate_object(file->volume, file->mount_id)) return result;
    if (file->flags & fat_file_error) return fat_internal_error;
    if (!(file->flags & fat_file_open)) return fat_denied;

    const fat_volume& volume = *file->volume;
    uint32_t remaining = file->position < file->size ? std::min(byte_count, file->size - file->position) : 0;
    if (remaining && !destination) return fat_invalid_object;
    auto* out = static_cast<uint8_t*>(destination);
    while (remaining) {
        uint32_t in_sector = file->position % fat_sector_size;
        uint32_t sector_in_cluster = (file->position / fat_sector_size) & (volume.cluster_sectors - 1u);
        if (in_sector == 0 && sector_in_cluster == 0) {
            if (uint8_t result = enter_cluster(*file, contiguous)) return result;
        }
        uint32_t first = cluster_sector(volume, file->cluster);
        if (first == 0) return fail(*file, fat_internal_error);
        uint32_t sector = first + sector_in_cluster;

        uint32_t copied;
        // Whole sectors go straight to the caller, in one transfer across the clusters that
        // follow each other on the disk.
        if (in_sector == 0 && remaining >= fat_sector_size) {
            uint32_t wanted = std::min(remaining, run_read_limit) / fat_sector_size;
            uint32_t count = std::min<uint32_t>(wanted, volume.cluster_sectors - sector_in_cluster);
            while (count < wanted && goes_on_next_to(*file->volume, file->cluster, contiguous)) {
                ++file->cluster;
                count += std::min<uint32_t>(wanted - count, volume.cluster_sectors);
            }
            if (drive_read_run(volume.drive, out, sector, count) != sector_ok) return fail(*file, fat_disk_error);
            copied = count * fat_sector_size;
        } else {
            if (sector != file->buffer_sector) {
                file->buffer_sector = 0;
                if (drive_read_sectors(volume.drive, file->buffer, sector, 1) != sector_ok)
                    return fail(*file, fat_disk_error);
                file->buffer_sector = sector;
            }
            copied = std::min(fat_sector_size - in_sector, remaining);
            std::memcpy(out, file->buffer + in_sector, copied);
        }
        file->position += copied;
        out += copied;
        remaining -= copied;
        if (bytes_read) *bytes_read += copied;
    }
    return fat_ok;
}
