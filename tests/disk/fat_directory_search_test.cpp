// Directory clusters found by content among the free clusters: what counts as a folder's first
// cluster or a later one, and the search that reads only the free clusters.
#include <gtest/gtest.h>

#include <cctype>

#include <functional>

#include "disk/fat_directory_search.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/fat_image_builder.h"

using fat_fixture::dir_entry;
using fat_fixture::short_entry;

namespace {

// The FAT attribute values for a directory and for an archive file.
constexpr uint8_t folder = 0x10;
constexpr uint8_t file = 0x20;
// Every look below is made as if the bytes were read from cluster 300.
constexpr uint32_t here = 300;  // the cluster looked at

// A first byte of 0xE5 marks a deleted FAT entry.
dir_entry deleted(dir_entry entry) {
    entry[0] = 0xE5;
    return entry;
}

dir_entry with_byte(dir_entry entry, size_t offset, uint8_t value) {
    entry[offset] = value;
    return entry;
}

// Places up to 16 entries of 32 bytes into a zeroed 512-byte cluster; any entries beyond 16 are
// dropped. When fewer than 16 are given, the zero byte after the last one is the end mark.
std::vector<uint8_t> cluster_of(const std::vector<dir_entry>& entries) {
    std::vector<uint8_t> bytes(512, 0);
    for (size_t i = 0; i < entries.size() && i < 16; ++i) std::copy(entries[i].begin(), entries[i].end(), bytes.begin() + i * 32);
    return bytes;
}

// The "." entry names the cluster itself and the ".." entry names the parent; both are folders of
// size 0.
std::vector<dir_entry> start_of(uint32_t self, uint32_t parent, std::vector<dir_entry> rest) {
    std::vector<dir_entry> entries{short_entry(".          ", folder, self, 0), short_entry("..         ", folder, parent, 0)};
    entries.insert(entries.end(), rest.begin(), rest.end());
    return entries;
}

// 5002 FAT entries with one sector per cluster give data clusters 2 to 5001, 5000 × 512 bytes in
// all. The cluster 6000, the parent 9000 and the size 5000 × 512 + 1 in the cases fall outside.
fat_volume fat16_volume() {
    fat_volume volume;
    volume.fs_type = fat_type_fat16;
    volume.fat_entries = 5002;
    volume.cluster_sectors = 1;
    return volume;
}

// parent is checked only for folder_start, and open_end only for kinds other than other.
struct look_case_s {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    fat_cluster_kind kind;
    uint32_t parent = 0;
    bool open_end = false;
};

class fat_cluster_look : public ::testing::TestWithParam<look_case_s> {};

// A deleted file entry with first cluster 400 and size 1000, used as filler in many cases.
const dir_entry gone = deleted(short_entry("ONE     TXT", file, 400, 1000));

// Test names from the case's words: letters and digits, the rest as "_".
std::string case_name(const ::testing::TestParamInfo<look_case_s>& info) {
    // For example, "a folder's first cluster" becomes a_folder_s_first_cluster, since test names
    // may hold only letters, digits and underscores.
    std::string name;
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace

TEST_P(fat_cluster_look, tells_directory_clusters_from_other_data) {
    const look_case_s& c = GetParam();
    const std::vector<uint8_t> bytes = c.bytes();
    // Judges the bytes as cluster here of a FAT16 volume with 5000 data clusters.
    fat_cluster_look_s look = fat_look_at_cluster(fat16_volume(), here, platform::byte_reader(bytes.data(), bytes.size()));
    EXPECT_EQ(look.kind, c.kind) << c.what;
    if (c.kind == fat_cluster_kind::folder_start) {
        EXPECT_EQ(look.parent, c.parent) << c.what;
    }
    if (c.kind != fat_cluster_kind::other) {
        EXPECT_EQ(look.open_end, c.open_end) << c.what;
    }
}

// A parent of 0 stays 0, while a parent equal to the cluster itself or outside the volume becomes
// fat_parent_unknown. Sixteen entries fill the cluster with no end mark, so the directory may run
// on into another cluster. A single bad field in any entry makes the whole cluster other.
INSTANTIATE_TEST_SUITE_P(
    cases, fat_cluster_look,
    ::testing::Values(
        look_case_s{"a folder's first cluster", [] { return cluster_of(start_of(here, 12, {gone})); },
                    fat_cluster_kind::folder_start, 12},
        look_case_s{"a first cluster below the root", [] { return cluster_of(start_of(here, 0, {})); },
                    fat_cluster_kind::folder_start, 0},
        look_case_s{"a first cluster whose parent is itself", [] { return cluster_of(start_of(here, here, {gone})); },
                    fat_cluster_kind::folder_start, fat_parent_unknown},
        look_case_s{"a first cluster whose parent lies outside the volume",
                    [] { return cluster_of(start_of(here, 9000, {})); }, fat_cluster_kind::folder_start,
                    fat_parent_unknown},
        look_case_s{"\".\" naming another cluster: a copy, not this folder",
                    [] { return cluster_of(start_of(here + 1, 12, {gone})); }, fat_cluster_kind::other},
        look_case_s{"\".\" without \"..\"", [] { return cluster_of({short_entry(".          ", folder, here, 0), gone}); },
                    fat_cluster_kind::other},
        look_case_s{"a later cluster of entries",
                    [] { return cluster_of({gone, short_entry("LIVE    BIN", file, 401, 5), deleted(short_entry("SUB        ", folder, 402, 0))}); },
                    fat_cluster_kind::folder_more},
        look_case_s{"a full cluster runs on",
                    [] { return cluster_of(std::vector<dir_entry>(16, gone)); }, fat_cluster_kind::folder_more, 0, true},
        look_case_s{"long-name parts only", [] {
                        // Long-name parts with no short entry after them are not taken as a
                        // directory.
                        return cluster_of(fat_fixture::long_name_entries(u"A long name.txt", 0x42));
                    }, fat_cluster_kind::other},
        look_case_s{"nothing at all", [] { return std::vector<uint8_t>(512, 0); }, fat_cluster_kind::other},
        look_case_s{"text", [] { return std::vector<uint8_t>(512, 'A'); }, fat_cluster_kind::other},
        look_case_s{"one good entry, then garbage after the end mark", [] {
                        auto bytes = cluster_of({gone});
                        // Byte 100 lies in the fourth entry slot, past the zero end mark at byte
                        // 32.
                        bytes[100] = 0x77;
                        return bytes;
                    }, fat_cluster_kind::other},
        look_case_s{"a lower-case short name", [] { return cluster_of({deleted(short_entry("one     txt", file, 400, 5))}); },
                    fat_cluster_kind::other},
        look_case_s{"a first cluster beyond the volume",
                    [] { return cluster_of({deleted(short_entry("ONE     TXT", file, 6000, 5))}); }, fat_cluster_kind::other},
        look_case_s{"a size beyond the volume",
                    [] { return cluster_of({deleted(short_entry("ONE     TXT", file, 400, 5000u * 512 + 1))}); },
                    fat_cluster_kind::other},
        look_case_s{"a folder with a size", [] { return cluster_of({deleted(short_entry("SUB        ", folder, 400, 512))}); },
                    fat_cluster_kind::other},
        look_case_s{"an attribute byte no entry holds",
                    [] { return cluster_of({with_byte(gone, 11, 0x80)}); }, fat_cluster_kind::other},
        look_case_s{"an invalid month", [] { return cluster_of({with_byte(gone, 24, 0x01)}); }, fat_cluster_kind::other},
        look_case_s{"a high cluster word on FAT16", [] { return cluster_of({with_byte(gone, 21, 1)}); },
                    fat_cluster_kind::other},
        look_case_s{"a good first half, garbage in the second", [] {
                        auto bytes = cluster_of(std::vector<dir_entry>(8, gone));
                        // The first 8 entries hold up, but anything in the remaining 256 bytes
                        // makes the whole cluster other.
                        for (size_t i = 256; i < 512; ++i) bytes[i] = static_cast<uint8_t>(i * 37);
                        return bytes;
                    }, fat_cluster_kind::other}),
    case_name);

TEST(fat_directory_search, reads_only_free_clusters_and_lists_the_directory_clusters_in_order) {
    // A volume with 5000 clusters, in which every cluster starts free unless set_fat marks it.
    fat_fixture::fat_image image(fat_fixture::geometry_for_clusters(5000));
    auto put = [&](uint32_t cluster, const std::vector<dir_entry>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) image.put_dir_entry(cluster, static_cast<unsigned>(i), entries[i]);
    };
    put(100, start_of(100, 0, {gone}));                     // free: found
    put(101, std::vector<dir_entry>(16, gone));              // free and full: found, runs on
    // Cluster 200 looks like a folder's first cluster but is allocated, so the search must skip
    // it.
    put(200, start_of(200, 100, {gone}));                    // allocated: never looked at
    image.set_fat(200, 0xFFFF);
    put(4999, {gone});                                       // free, near the end
    // Free cluster 300 holds only text, so it must not be listed.
    image.put_data(300, std::vector<uint8_t>(512, 'Z'));     // free data: not a directory
    const std::string disk = disk_test::memory_disk("search", image.to_bytes());
    disk_test::attached_drives drives({disk});
    auto mounted = disk_test::mount(0);
    ASSERT_EQ(mounted->open_result, fat_ok);

    std::vector<fat_found_cluster_s> found;
    double last = -1;
    // Progress fractions must never go back. Returning true lets the search go on.
    ASSERT_EQ(fat_search_directory_clusters(mounted->volume, found, [&](double fraction) {
                  EXPECT_GE(fraction, last);
                  last = fraction;
                  return true;
              }),
              fat_ok);
    // Only the free directory clusters 100, 101 and 4999 are found, in cluster order.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].cluster, 100u);
    EXPECT_EQ(found[0].look.kind, fat_cluster_kind::folder_start);
    EXPECT_EQ(found[1].cluster, 101u);
    EXPECT_TRUE(found[1].look.open_end);
    EXPECT_EQ(found[2].cluster, 4999u);
    EXPECT_GE(last, 0.0);  // asked at least once

    // Stopped at the first question (cluster 1024): what was read before it, nothing after.
    ASSERT_EQ(fat_search_directory_clusters(mounted->volume, found, [](double) { return false; }), fat_ok);
    // found is filled anew, not appended to: two entries, 100 and 101, from before the stop, and
    // not 4999.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].cluster, 101u);
}
