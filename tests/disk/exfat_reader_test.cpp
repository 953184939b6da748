// The exFAT reader: boot regions it refuses and why, entry sets it takes and passes over, and
// chains that loop or break.
#include <gtest/gtest.h>

#include "disk/exfat_cluster_set.h"
#include "disk/exfat_reader.h"
#include "disk/sector_device.h"
#include "platform/byte_reader.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/support/mtools_volume.h"

using exfat_fixture::exfat_builder_c;
using test_support::byte_pattern;

namespace {

// A boot region is 12 sectors of 512 bytes. The backup region starts right after the main one, at
// this offset.
constexpr uint32_t region_bytes = 12 * 512;

// A failed build adds a failure that carries the builder's error, yet the function still returns
// whatever image was produced.
std::vector<uint8_t> small_volume(exfat_builder_c& builder) {
    std::vector<uint8_t> image;
    EXPECT_TRUE(builder.build(image)) << builder.error();
    return image;
}

// Writes a field into both boot regions and makes their checksums hold again.
void set_boot_field(std::vector<uint8_t>& image, size_t offset, uint64_t value, size_t width) {
    for (size_t base : {size_t{0}, size_t{region_bytes}}) {
        platform::put_le(&image[base + offset], value, width);
        // The checksum is computed over the changed region and then written four bytes at a time
        // across its twelfth sector, bytes 5632 to 6143. This way each region passes its own check
        // after the change.
        const uint32_t sum = exfat_boot_checksum(platform::byte_reader(&image[base], region_bytes), 512);
        for (size_t at = 11 * 512; at < 12 * 512; at += 4) platform::put_le(&image[base + at], sum, 4);
    }
}

// Attaches the image as the only memory disk for this one mount, then mounts at 0, 0, the indices
// of that single disk.
uint8_t mount(const std::vector<uint8_t>& image, exfat_volume_s& volume, std::string& reason) {
    disk_test::attached_drives drives({disk_test::memory_disk("exfat", image)});
    return exfat_mount(0, 0, volume, reason);
}

}  // namespace

// Each case damages a fresh copy of a good image and checks the result code and a fragment of the
// reason. Cases that mount also check whether the backup region stood in.
TEST(exfat_boot_region, damaged_regions_are_refused_with_their_reason_and_the_backup_stands_in) {
    exfat_builder_c builder;
    const std::vector<uint8_t> good = small_volume(builder);
    struct case_s {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint8_t result;
        const char* reason;  // part of the reason; "" when it mounts
        bool from_backup;
    } cases[] = {
        {"sound", [](auto&) {}, exfat_ok, "", false},
        {"main region damaged", [](auto& i) { i[600] ^= 1; }, exfat_ok, "", true},
        {"both checksums wrong", [](auto& i) { i[600] ^= 1; i[region_bytes + 600] ^= 1; }, exfat_no_file_system,
         "boot checksum", false},
        {"sector shift 13", [](auto& i) { set_boot_field(i, 108, 13, 1); }, exfat_no_file_system,
         "bytes-per-sector shift", false},
        {"cluster shift 20", [](auto& i) { set_boot_field(i, 109, 20, 1); }, exfat_no_file_system,
         "sectors-per-cluster shift", false},
        {"heap past the end", [](auto& i) { set_boot_field(i, 72, 1000, 8); }, exfat_no_file_system,
         "past the end of the volume", false},
        {"volume length whose bytes wrap", [](auto& i) { set_boot_field(i, 72, uint64_t{1} << 55, 8); },
         exfat_no_file_system, "volume length", false},
        {"FAT too short", [](auto& i) { set_boot_field(i, 84, 1, 4); }, exfat_no_file_system, "FAT is too short", false},
        {"three FATs", [](auto& i) { set_boot_field(i, 110, 3, 1); }, exfat_no_file_system, "number of FATs", false},
        {"root outside the heap", [](auto& i) { set_boot_field(i, 96, 0x7FFFFFFF, 4); }, exfat_no_file_system,
         "root folder", false},
        {"not exFAT", [](auto& i) { std::fill(i.begin(), i.begin() + 2 * region_bytes, 0); }, exfat_no_file_system,
         "file system name", false},
    };
    // Flipping byte 600 in the main region alone makes the mount fall back to the backup; flipping
    // it in both regions refuses the volume. The field cases rewrite both regions with their
    // checksums corrected, so those refusals come from the field checks themselves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = good;
        c.damage(image);
        exfat_volume_s volume;
        std::string reason;
        EXPECT_EQ(mount(image, volume, reason), c.result) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // Refused mounts are checked only for their code and reason.
        if (c.result != exfat_ok) continue;
        EXPECT_EQ(volume.from_backup, c.from_backup);
        // The cluster count must match the builder's layout whichever region the mount used.
        EXPECT_EQ(volume.cluster_count, builder.cluster_count());
        EXPECT_GT(volume.bitmap_length, 0u);
    }
}

// The root holds three files: one live, one deleted with its set checksum left as written, and one
// deleted whose checksum was recomputed after deletion.
TEST(exfat_entry_sets, a_set_is_taken_only_when_it_holds_together) {
    exfat_builder_c builder;
    const int live = builder.add_file(exfat_builder_c::root, "live.txt", byte_pattern(5000, 1));
    exfat_fixture::entry_options_s deleted;
    deleted.deleted = true;
    const int gone = builder.add_file(exfat_builder_c::root, "gone.txt", byte_pattern(5000, 2), deleted);
    deleted.recompute_checksum = true;
    const int recomputed = builder.add_file(exfat_builder_c::root, "recomputed.txt", byte_pattern(10, 3), deleted);
    const std::vector<uint8_t> image = small_volume(builder);
    exfat_volume_s volume;
    std::string reason;
    ASSERT_EQ(mount(image, volume, reason), exfat_ok) << reason;

    // Copies the first three 32-byte entries of a node's set out of the image. Every set here is
    // three entries long, as decoded.entries checks below.
    auto set_of = [&](int node) {
        auto begin = image.begin() + static_cast<long>(builder.set_offset(node));
        return std::vector<uint8_t>(begin, begin + 3 * 32);
    };
    // Rewrites the checksum in bytes 2 and 3 of the set over its changed contents. A case then
    // breaks only the rule it names, not the checksum as well.
    auto reseal = [](std::vector<uint8_t>& set) {
        platform::put_le(&set[2], exfat_set_checksum(platform::byte_reader(set.data(), set.size()), set.size() / 32, true), 2);
    };
    using fault = exfat_set_fault_e;
    struct case_s {
        const char* what;
        int node;
        std::function<void(std::vector<uint8_t>&)> change;
        fault expected;
        bool as_found;
    } cases[] = {
        {"live", live, [](auto&) {}, fault::none, true},
        {"deleted: checksum as it was", gone, [](auto&) {}, fault::none, false},
        {"deleted: checksum recomputed", recomputed, [](auto&) {}, fault::none, true},
        {"checksum mismatch", gone, [](auto& s) { s[70] ^= 0x20; }, fault::bad_checksum, false},
        {"secondary count too large", live, [&](auto& s) { s[1] = 5; reseal(s); }, fault::bad_count, false},
        {"secondary count above 18", live, [&](auto& s) { s[1] = 19; }, fault::bad_count, false},
        {"name entries missing", live, [&](auto& s) { s[32 + 3] = 20; reseal(s); }, fault::bad_name, false},
        {"stream of another state", live, [&](auto& s) { s[32] = 0x40; reseal(s); }, fault::no_stream, false},
        {"first cluster outside the heap", live,
         [&](auto& s) { platform::put_le(&s[32 + 20], 0x00FFFFFF, 4); reseal(s); }, fault::bad_extent, false},
        {"valid length beyond the length", live,
         [&](auto& s) { platform::put_le(&s[32 + 8], 6000, 8); reseal(s); }, fault::bad_extent, false},
    };
    // A deleted set whose stored checksum no longer fits is still taken, with checksum_as_found
    // false. Resealed changes each isolate one fault. A secondary count of 19 is refused even
    // without a reseal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> set = set_of(c.node);
        c.change(set);
        exfat_entry_set_s decoded;
        // The set is decoded from offset 0 of its copy against the mounted volume, which gives the
        // heap's bounds for the extent checks.
        ASSERT_EQ(exfat_read_entry_set(platform::byte_reader(set.data(), set.size()), 0, volume, decoded), c.expected);
        if (c.expected != fault::none) continue;
        EXPECT_EQ(decoded.checksum_as_found, c.as_found);
        // Only the live file's set is taken as not deleted.
        EXPECT_EQ(decoded.deleted, c.node != live);
        EXPECT_EQ(decoded.entries, 3);
        // The decoded first cluster must be where the builder put the file's data.
        EXPECT_EQ(decoded.first_cluster, builder.clusters(c.node).front());
    }
}

TEST(exfat_chains, a_looping_root_chain_ends_and_a_deleted_chain_is_trusted_only_whole_and_free) {
    exfat_builder_c builder;
    exfat_fixture::entry_options_s kept;
    kept.deleted = true;
    kept.storage = exfat_fixture::storage_e::fragmented;
    const int pieces = builder.add_file(exfat_builder_c::root, "pieces.bin", byte_pattern(5 * 4096, 4), kept);
    exfat_fixture::entry_options_s cleared = kept;
    cleared.clear_chain = true;
    const int cleared_file = builder.add_file(exfat_builder_c::root, "cleared.bin", byte_pattern(3 * 4096, 5), cleared);
    std::vector<uint8_t> image = small_volume(builder);
    const uint32_t root = builder.clusters(exfat_builder_c::root).front();
    // Heap clusters are numbered from 2, so the last cluster is cluster_count + 1 and extra itself
    // is the one before it. Each FAT entry is 4 bytes at 4 × cluster.
    const uint32_t extra = builder.cluster_count();  // the last cluster, free
    // The root's chain: root -> last cluster -> root.
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * root], extra + 1, 4);
    // This closes the root's chain into a two-cluster loop: root, then the last cluster, then root
    // again.
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * (extra + 1)], root, 4);
    // A cluster whose FAT entry names itself makes a one-cluster loop.
    const uint32_t spin = extra - 1;  // free; its FAT entry names itself
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * spin], spin, 4);

    disk_test::attached_drives drives({disk_test::memory_disk("exfat", image)});
    exfat_volume_s volume;
    std::string reason;
    ASSERT_EQ(exfat_mount(0, 0, volume, reason), exfat_ok) << reason;
    // Following the loop stops when it comes back to the root, leaving two runs of one 4096-byte
    // cluster each.
    exfat_extent_s root_extent = exfat_stream_extent(volume, root, 0, exfat_layout_e::chain);
    ASSERT_EQ(root_extent.runs.size(), 2u);
    EXPECT_EQ(root_extent.bytes, 2u * 4096);

    auto clusters_of = [&](const exfat_extent_s& extent) {
        std::vector<uint32_t> list;
        for (const auto& run : extent.runs)
            for (uint32_t i = 0; i < run.count; ++i) list.push_back(run.first + i);
        return list;
    };
    // A file's chain, longer than any folder's, that loops ends at once, not after the terabyte it claims.
    exfat_extent_s spinning = exfat_stream_extent(volume, spin, uint64_t{1} << 40, exfat_layout_e::chain);
    // The stream starting at spin claims 2^40 bytes. Its loop must end the walk within four
    // clusters and mark the extent incomplete.
    EXPECT_FALSE(spinning.complete);
    EXPECT_LE(clusters_of(spinning).size(), 4u);

    const auto& placed = builder.clusters(pieces);
    // The deleted fragmented file kept its FAT chain, so the recovered layout gives exactly the
    // clusters the builder used, in order.
    EXPECT_EQ(clusters_of(exfat_stream_extent(volume, placed.front(), 5 * 4096, exfat_layout_e::recovered)), placed);
    // The chain is gone: consecutive clusters from the first one.
    const uint32_t first = builder.clusters(cleared_file).front();
    // With its chain cleared, the recovered layout falls back to consecutive clusters from the
    // first one.
    EXPECT_EQ(clusters_of(exfat_stream_extent(volume, first, 3 * 4096, exfat_layout_e::recovered)),
              (std::vector<uint32_t>{first, first + 1, first + 2}));
    // A stream longer than the heap has left is cut at its end.
    exfat_extent_s cut = exfat_stream_extent(volume, extra, 3 * 4096, exfat_layout_e::consecutive);
    // Only clusters extra and extra + 1 remain, so of the three clusters asked for, two are given:
    // 8192 bytes, incomplete.
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.bytes, 2u * 4096);
}

TEST(exfat_chains, a_bitmap_in_pieces_answers_for_every_cluster) {
    exfat_fixture::volume_options_s options;
    // With 512-byte clusters the bitmap spans several clusters; the assertion on its length below
    // requires more than three.
    options.cluster_bytes = 512;  // a bitmap of several clusters
    exfat_builder_c builder(options);
    builder.add_file(exfat_builder_c::root, "kept.bin", byte_pattern(7000, 1));
    exfat_fixture::entry_options_s deleted;
    deleted.deleted = true;
    builder.add_file(exfat_builder_c::root, "gone.bin", byte_pattern(9000, 2), deleted);
    builder.add_file(exfat_builder_c::root, "kept too.bin", byte_pattern(3000, 3));
    std::vector<uint8_t> image = small_volume(builder);
    // The bitmap's entry is in the root's first cluster.
    const uint64_t root_at = builder.cluster_offset(builder.clusters(exfat_builder_c::root).front());
    // Steps through the root's 32-byte entries until it reaches the one whose type byte marks the
    // bitmap.
    size_t at = 0;
    while (image[root_at + at] != exfat_entry_bitmap) at += 32;
    // Within that entry, the bitmap's first cluster is read at byte 20 and its length at byte 24.
    const uint32_t bitmap = platform::byte_reader(&image[root_at + at], 32).u32(20);
    const uint64_t length = platform::byte_reader(&image[root_at + at], 32).u64(24);
    ASSERT_GT(length, 3u * 512);
    // A copy of the bitmap as built, to check every cluster against after the move.
    const std::vector<uint8_t> bits(&image[builder.cluster_offset(bitmap)], &image[builder.cluster_offset(bitmap)] + length);
    // Its second cluster moves to the end of the heap: three runs.
    const uint32_t moved = builder.cluster_count();
    // The old second cluster is filled with 0xAA, so a read from it would give wrong bits. The
    // chain is relinked as bitmap, moved, bitmap + 2, which gives three runs.
    std::copy_n(&image[builder.cluster_offset(bitmap + 1)], 512, &image[builder.cluster_offset(moved)]);
    std::fill_n(&image[builder.cluster_offset(bitmap + 1)], 512, 0xAA);
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * bitmap], moved, 4);
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * moved], bitmap + 2, 4);

    disk_test::attached_drives drives({disk_test::memory_disk("exfat", image)});
    exfat_volume_s volume;
    std::string reason;
    ASSERT_EQ(exfat_mount(0, 0, volume, reason), exfat_ok) << reason;
    ASSERT_EQ(volume.bitmap_runs.size(), 3u);
    int wrong = 0, in_use = 0;
    for (uint32_t cluster = 2; cluster < builder.cluster_count() + 2; ++cluster) {
        // Cluster c's bit is bit (c - 2) % 8 of byte (c - 2) / 8. For example, cluster 13 is bit 3
        // of byte 1.
        const int expected = (bits[(cluster - 2) / 8] >> ((cluster - 2) % 8)) & 1;
        in_use += expected;
        wrong += exfat_cluster_allocated(volume, cluster) != expected;
    }
    EXPECT_EQ(wrong, 0);
    // More than 20 clusters in use means the check covers set bits as well as clear ones.
    EXPECT_GT(in_use, 20);
}

TEST(exfat_cluster_set, a_run_gives_back_only_the_clusters_not_taken_before) {
    exfat_cluster_set_c taken;
    using runs = std::vector<exfat_run_s>;
    auto as_pairs = [](const runs& list) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (const auto& run : list) pairs.emplace_back(run.first, run.count);
        return pairs;
    };
    using pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // The first two takes overlap nothing, so each run comes back whole.
    EXPECT_EQ(as_pairs(taken.take({10, 5})), (pairs{{10, 5}}));
    EXPECT_EQ(as_pairs(taken.take({20, 5})), (pairs{{20, 5}}));
    // Clusters 12 and 13 lie inside the taken run 10 to 14, so nothing is new.
    EXPECT_EQ(as_pairs(taken.take({12, 2})), pairs{});                   // inside
    // Run 8 to 27 spans the taken runs 10 to 14 and 20 to 24, leaving 8 to 9, 15 to 19 and 25 to
    // 27.
    EXPECT_EQ(as_pairs(taken.take({8, 20})), (pairs{{8, 2}, {15, 5}, {25, 3}}));  // around both, and between
    EXPECT_EQ(as_pairs(taken.take({28, 1})), (pairs{{28, 1}}));          // touching the end
    // The run ends at 0xFFFFFFFE without wrapping, so 0xFFFFFFFF stays untaken.
    EXPECT_EQ(as_pairs(taken.take({0xFFFFFFF0u, 15})), (pairs{{0xFFFFFFF0u, 15}}));
    // The take calls so far returned 5, 5, 0, 10, 1 and 15 clusters, 36 in all.
    EXPECT_EQ(taken.size(), 5u + 5 + 2 + 5 + 3 + 1 + 15);
    for (uint32_t cluster : {8u, 17u, 28u, 0xFFFFFFFEu}) EXPECT_TRUE(taken.contains(cluster)) << cluster;
    for (uint32_t cluster : {7u, 29u, 0xFFFFFFFFu}) EXPECT_FALSE(taken.contains(cluster)) << cluster;
}
