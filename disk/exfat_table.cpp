// Sector reads within the volume, the FAT, the allocation bitmap, and the clusters of a stream.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "disk/exfat_cluster_set.h"
#include "disk/exfat_reader.h"
#include "disk/sector_device.h"

namespace {

constexpr uint32_t device_sector = 512;
constexpr uint32_t transfer_sectors = transfer_buffer_size / device_sector;

// Puts one device sector (relative to the volume) into a window; false when it cannot be read.
bool load_window(const exfat_volume_s& volume, uint64_t sector, uint64_t& held, uint8_t* window) {
    if (held == sector + 1) return true;  // stored one higher, so that 0 means empty
    held = 0;
    if (!exfat_read(volume, sector * device_sector, window, device_sector)) return false;
    held = sector + 1;
    return true;
}

void append(std::vector<exfat_run_s>& runs, uint32_t cluster) {
    if (!runs.empty() && uint64_t{runs.back().first} + runs.back().count == cluster)
        ++runs.back().count;
    else
        runs.push_back({cluster, 1});
}

}  // namespace

bool exfat_read(const exfat_volume_s& volume, uint64_t offset, void* destination, uint64_t length) {
    if (offset % device_sector || length % device_sector) return false;
    // Never past the volume's end once its length is known: that is another volume's data.
    if (volume.volume_length && (offset + length < offset || offset + length > volume.volume_bytes())) return false;
    uint64_t sector = uint64_t{volume.start_sector} + offset / device_sector;
    uint64_t count = length / device_sector;
    if (count && sector + count - 1 > std::numeric_limits<uint32_t>::max()) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (count) {
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(count, transfer_sectors));
        if (drive_read_sectors(volume.drive, out, static_cast<uint32_t>(sector), static_cast<uint8_t>(step)) != sector_ok)
            return false;
        out += uint64_t{step} * device_sector;
        sector += step;
        count -= step;
    }
    return true;
}

uint32_t exfat_next_cluster(exfat_volume_s& volume, uint32_t cluster) {
    if (!volume.valid_cluster(cluster)) return exfat_end_of_chain;
    const uint64_t byte = (uint64_t{volume.fat_offset} << volume.sector_shift) + uint64_t{cluster} * 4;
    if (!load_window(volume, byte / device_sector, volume.fat_window_sector, volume.fat_window)) return exfat_end_of_chain;
    return platform::byte_reader(volume.fat_window, device_sector).u32(byte % device_sector);
}

int exfat_cluster_allocated(exfat_volume_s& volume, uint32_t cluster) {
    const auto& starts = volume.bitmap_run_starts;
    if (volume.bitmap_length == 0 || !volume.valid_cluster(cluster) || starts.size() != volume.bitmap_runs.size())
        return -1;
    const uint64_t byte = (cluster - 2) / 8;
    // The run holding the byte, found by its start: a fragmented bitmap may have many runs, and
    // every cluster of a deleted chain is looked up.
    const auto after = std::upper_bound(starts.begin(), starts.end(), byte);
    if (after == starts.begin()) return -1;
    const size_t index = static_cast<size_t>(after - starts.begin()) - 1;
    const exfat_run_s& run = volume.bitmap_runs[index];
    const uint64_t within = byte - starts[index];
    if (within >= uint64_t{run.count} * volume.cluster_bytes()) return -1;
    const uint64_t offset = volume.cluster_offset(run.first) + within;
    if (!load_window(volume, offset / device_sector, volume.bitmap_window_sector, volume.bitmap_window)) return -1;
    return (volume.bitmap_window[offset % device_sector] >> ((cluster - 2) % 8)) & 1;
}

namespace {

// Clusters a stream of `length` bytes needs (a directory's limit for an unknown length).
uint64_t clusters_needed(const exfat_volume_s& volume, uint64_t length) {
    const uint64_t cluster_bytes = volume.cluster_bytes();
    if (length == 0) return std::max<uint64_t>(1, exfat_directory_limit / cluster_bytes);
    return length / cluster_bytes + (length % cluster_bytes != 0);
}

void finish(exfat_extent_s& extent, const exfat_volume_s& volume, uint64_t length, uint64_t clusters, uint64_t needed) {
    const uint64_t held = clusters * volume.cluster_bytes();
    extent.bytes = length ? std::min(length, held) : held;
    extent.complete = length ? clusters == needed : true;
}

exfat_extent_s consecutive(const exfat_volume_s& volume, uint32_t first, uint64_t length) {
    exfat_extent_s extent;
    const uint64_t needed = clusters_needed(volume, length);
    const uint64_t available = uint64_t{volume.cluster_count} + 2 - first;
    const uint64_t count = std::min(needed, available);
    extent.runs.push_back({first, static_cast<uint32_t>(count)});
    finish(extent, volume, length, count, needed);
    return extent;
}

// Along the FAT. ended: the chain's last cluster is marked as its end.
exfat_extent_s chain(exfat_volume_s& volume, uint32_t first, uint64_t length, const exfat_cluster_set_c* taken,
                     bool& ended) {
    exfat_extent_s extent;
    const uint64_t needed = clusters_needed(volume, length);
    // A chain no longer than a directory can be ends at its first repeated cluster. A longer one
    // is watched for loops in constant memory (Brent: compare with a cluster saved at steps
    // 1, 2, 4, ...), which sees a loop within a few times its length: a looping FAT cannot make
    // the walk last as long as the file claims to be.
    const bool track = needed <= std::max<uint64_t>(1, exfat_directory_limit / volume.cluster_bytes());
    std::unordered_set<uint32_t> seen;
    uint32_t saved = first;
    uint64_t power = 1, since_saved = 0;
    uint64_t count = 0;
    uint32_t cluster = first;
    ended = false;
    for (;;) {
        if (taken && taken->contains(cluster)) break;
        if (track && !seen.insert(cluster).second) break;
        append(extent.runs, cluster);
        const uint32_t next = exfat_next_cluster(volume, cluster);
        if (++count == needed) {
            ended = next == exfat_end_of_chain;
            break;
        }
        if (!volume.valid_cluster(next)) {
            ended = next == exfat_end_of_chain;
            break;
        }
        if (++since_saved == power) {
            saved = cluster;
            power *= 2;
            since_saved = 0;
        }
        cluster = next;
        if (!track && cluster == saved) break;
    }
    finish(extent, volume, length, count, needed);
    return extent;
}

bool all_free(exfat_volume_s& volume, const std::vector<exfat_run_s>& runs) {
    for (const exfat_run_s& run : runs)
        for (uint32_t i = 0; i < run.count; ++i)
            if (exfat_cluster_allocated(volume, run.first + i) == 1) return false;
    return true;
}

}  // namespace

exfat_extent_s exfat_stream_extent(exfat_volume_s& volume, uint32_t first_cluster, uint64_t length,
                                   exfat_layout_e layout, const exfat_cluster_set_c* taken) {
    if (!volume.valid_cluster(first_cluster)) {
        exfat_extent_s none;
        none.complete = length == 0;
        return none;
    }
    if (layout == exfat_layout_e::consecutive) return consecutive(volume, first_cluster, length);
    bool ended = false;
    exfat_extent_s along = chain(volume, first_cluster, length, taken, ended);
    if (layout == exfat_layout_e::chain) return along;
    // A deleted stream's chain is trusted only when it is whole and nobody owns its clusters:
    // otherwise the FAT entries are gone or belong to another file.
    if (length && along.complete && ended && all_free(volume, along.runs)) return along;
    return consecutive(volume, first_cluster, length);
}
