#pragma once
// The search for directory clusters that no folder chain reaches any more: a deleted folder's
// chain is cleared, so a walk reads only its first cluster. Its other clusters, and the first
// clusters of deleted folders whose entry was lost, still sit in free clusters; this finds them
// by their content. Only free clusters are read, in runs of up to a megabyte.
#include <cstdint>
#include <functional>
#include <vector>

#include "disk/fat_reader.h"
#include "platform/byte_reader.h"

enum class fat_cluster_kind : uint8_t {
    other,         // not a directory cluster
    folder_start,  // a folder's first cluster: "." naming this cluster, then ".."
    folder_more,   // a later cluster of a folder: nothing but plausible entries
};

// ".." that names no usable parent: out of the volume, or the folder itself.
constexpr uint32_t fat_parent_unknown = 0xFFFFFFFF;

struct fat_cluster_look_s {
    fat_cluster_kind kind = fat_cluster_kind::other;
    uint32_t parent = 0;    // folder_start: the ".." cluster, 0 for the root, or fat_parent_unknown
    bool open_end = false;  // the entries run to the cluster's end: the folder may go on in another
    // folder_start: the "." entry's times, the folder's own (FAT date and time layouts).
    uint16_t write_date = 0, write_time = 0, create_date = 0, create_time = 0;
    // The first clusters of the folder entries it holds (not "." and ".."): a folder found
    // elsewhere whose ".." names a parent tells which folder this cluster belongs to.
    std::vector<uint32_t> subfolders;
    // Where the data of the entries lies: the first cluster of the first entry that has any, and
    // the last cluster of the last one's (a file read as consecutive clusters, a folder's first
    // cluster); 0 for none. Allocators hand out the next free cluster, so the cluster a folder
    // took when it grew lies between the data of the entries on either side of it.
    uint32_t first_data_start = 0;
    uint32_t last_data_end = 0;
};

// What one cluster's bytes are. Every entry up to the end mark must be plausible: an attribute
// byte a directory entry can hold, an 8.3 name of legal characters, a first cluster and a size
// inside the volume, valid times; after the end mark only zeros may follow.
fat_cluster_look_s fat_look_at_cluster(const fat_volume& volume, uint32_t cluster, platform::byte_reader bytes);

struct fat_found_cluster_s {
    uint32_t cluster = 0;
    fat_cluster_look_s look;
};

// Reads the FAT and every free cluster of a mounted volume and lists the directory clusters
// among them in ascending order. go_on(fraction searched) is asked between reads; false stops
// the search with what was found so far. fat_ok, or fat_disk_error when the FAT cannot be read.
uint8_t fat_search_directory_clusters(fat_volume& volume, std::vector<fat_found_cluster_s>& found,
                                      const std::function<bool(double)>& go_on);

// True when the FAT shows the cluster free (a cluster outside the volume or whose FAT entry
// cannot be read is not).
bool fat_cluster_is_free(fat_volume& volume, uint32_t cluster);
