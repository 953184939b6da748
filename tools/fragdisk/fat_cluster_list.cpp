// Prints every live file of a FAT volume with its size and the runs of clusters it occupies,
// following its chain with our own reader:
//   fat_cluster_list IMAGE START_SECTOR
// One line per file: path, size, then "first-last" cluster runs in chain order, tab-separated;
// then a line "geometry DATA_START_SECTOR CLUSTER_SECTORS" (sectors counted from the volume).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "disk/fat_internal.h"
#include "disk/fat_reader.h"
#include "disk/sector_device.h"

namespace {

std::string utf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text) {
        char16_t c = *text;
        // Each UTF-16 unit becomes one, two or three bytes; for example 0xE9 becomes 0xC3 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The chain as runs of consecutive clusters; empty when it is broken or loops.
std::vector<std::pair<uint32_t, uint32_t>> runs_of(fat_volume& volume, uint32_t first, uint32_t size) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint64_t cluster_bytes = uint64_t(volume.cluster_sectors) * fat_sector_size;
    // Rounds up. With 4096-byte clusters a size of 10000 needs 3 clusters. A size of 0 needs none,
    // which gives empty runs.
    uint64_t clusters = (size + cluster_bytes - 1) / cluster_bytes;
    uint32_t cluster = first;
    // The count comes from the size, so a chain that cycles still stops after that many steps.
    for (uint64_t n = 0; n < clusters; ++n) {
        // Cluster numbers below 2 or past the FAT's entries mean a broken chain.
        if (cluster < 2 || cluster >= volume.fat_entries) return {};
        // Consecutive clusters extend the last run: the chain 10, 11, 12, 20 gives runs 10-12 and
        // 20-20.
        if (!runs.empty() && runs.back().second + 1 == cluster)
            runs.back().second = cluster;
        else
            runs.push_back({cluster, cluster});
        // The next entry is read only while more clusters are needed, so the last cluster's end
        // mark is never checked against the range.
        if (n + 1 < clusters) cluster = fat_detail::next_cluster(volume, cluster);
    }
    return runs;
}

bool walk(fat_volume& volume, uint32_t start_cluster, const std::string& path, int depth) {
    // Caps how deep the recursion can go, so a folder that leads back to an ancestor cannot
    // recurse without end.
    if (depth > 32) return false;
    fat_dir dir;
    // Opens the root only to get a folder handle, then points it at the wanted folder; main passes
    // start cluster 0 for the root.
    if (fat_open_dir(&dir, u"/") != fat_ok) return false;
    dir.start_cluster = start_cluster;
    if (fat_read_dir(&dir, nullptr) != fat_ok) return false;
    // The whole listing is read before any subfolder is walked.
    std::vector<std::pair<std::string, fat_entry_info>> entries;
    for (;;) {
        char16_t long_name[fat_long_name_units] = {};
        fat_entry_info info;
        info.long_name = long_name;
        info.long_name_size = fat_long_name_units;
        if (fat_read_dir(&dir, &info) != fat_ok) return false;
        // An empty short name ends the listing.
        if (!info.short_name[0]) break;
        if (info.attributes & (fat_attribute_deleted | fat_attribute_volume_label)) continue;
        std::string name = utf8(long_name[0] ? long_name : info.short_name);
        // Skipping these keeps the walk from re-entering the folder itself or its parent.
        if (name == "." || name == "..") continue;
        entries.push_back({name, info});
    }
    for (auto& [name, info] : entries) {
        std::string full = path + "/" + name;
        if (info.attributes & fat_attribute_directory) {
            if (!walk(volume, info.first_cluster, full, depth + 1)) return false;
            continue;
        }
        auto runs = runs_of(volume, info.first_cluster, info.size);
        // A file with data but no usable chain stops the whole walk with failure.
        if (info.size && runs.empty()) {
            std::fprintf(stderr, "broken chain: %s\n", full.c_str());
            return false;
        }
        // The +1 drops the leading slash: "/Photos/a.jpg" prints as "Photos/a.jpg".
        std::printf("%s\t%u", full.c_str() + 1, info.size);
        for (auto [a, b] : runs) std::printf("\t%u-%u", a, b);
        std::printf("\n");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fat_cluster_list IMAGE START_SECTOR\n");
        return 2;
    }
    // The disk table opens the image named in this variable; a result of 0 or less means nothing
    // was opened.
    setenv("TARNWELL_DISKS", argv[1], 1);
    if (drive_table_open() <= 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    fat_volume_table[0].drive = 0;
    fat_volume_table[0].partition = 1;
    fat_volume_table[0].start_sector = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    // Static, so it is zero-initialised and outlives every use of the pointer registered for slot
    // 0.
    static fat_volume volume;
    fat_register_volume(0, &volume);
    fat_dir root;
    // Opening the root is the test that a FAT volume is found at the given sector.
    if (fat_open_dir(&root, u"/") != fat_ok) {
        std::fprintf(stderr, "no FAT volume at sector %s\n", argv[2]);
        return 1;
    }
    if (!walk(volume, 0, "", 0)) {
        std::fprintf(stderr, "cannot read the folders\n");
        return 1;
    }
    // Makes the data start relative to the volume. For example, data_start 10240 with start sector
    // 2048 prints 8192.
    std::printf("geometry\t%u\t%u\n", volume.data_start - fat_volume_table[0].start_sector, volume.cluster_sectors);
    return 0;
}
