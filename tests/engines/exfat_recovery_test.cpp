// The exFAT engine over volumes from the exFAT builder (checked by fsck.exfat where it is
// installed) and from mkfs.exfat: deleted files listed under their full names in their
// folders, recovered byte-exact, and volumes that lie.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>

#include "disk/exfat_reader.h"
#include "engines/exfat_recovery.h"
#include "platform/test_seam.h"
#include "tests/engines/engine_test_support.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

using exfat_fixture::entry_options_s;
using exfat_fixture::exfat_builder_c;
using exfat_fixture::storage_e;
using test_support::byte_pattern;

namespace {

// Entry options for a deleted entry stored the given way, contiguous unless told otherwise.
entry_options_s deleted(storage_e storage = storage_e::contiguous) {
    entry_options_s options;
    options.deleted = true;
    options.storage = storage;
    return options;
}

// What a scan must show: folder path -> file name -> content.
using expected_t = std::map<QString, std::map<QString, std::vector<uint8_t>>>;

struct built_s {
    std::string image;
    expected_t expected;
    std::map<QString, uint64_t> ids;  // "/folder/name" -> set offset
};

// Builds the volume into a file; fsck.exfat, where present, must find it clean.
void write_checked(exfat_builder_c& builder, const std::string& path) {
    // A volume the builder cannot write ends the test; the fsck check is skipped where the tool is
    // absent.
    ASSERT_TRUE(builder.write_image(path)) << builder.error();
    if (!test_support::have_tool("fsck.exfat")) return;
    std::string out;
    // -n checks without changing the image, and its output must report the volume clean.
    EXPECT_EQ(test_support::run_command("fsck.exfat -n '" + path + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("clean"), std::string::npos) << out;
}

// Makes a set's checksum hold again after a change, as a crafted volume would.
void reseal(uint8_t* set) {
    // Byte 1 of the primary entry is the secondary count, so the set spans that many entries plus
    // one, each 32 bytes: a set with a stream and two name entries has count 3, giving 4 entries
    // and 128 bytes.
    const size_t entries = size_t{set[1]} + 1;
    // The checksum covers the whole set and goes little-endian into bytes 2 and 3 of the primary
    // entry.
    platform::put_le(set + 2, exfat_set_checksum(platform::byte_reader(set, entries * 32), entries, false), 2);
}

// Points a live folder's set at other clusters: `length` bytes in a row from `first`.
void point_folder(uint8_t* set, uint32_t first, uint64_t length) {
    // The stream entry is the second entry, at offset 32; 0x03 sets both of its flag bits, so the
    // data is one run of clusters with no FAT chain.
    set[32 + 1] = 0x03;  // allocation possible, no FAT chain
    // Valid length (offset 8) and data length (offset 24) are both set to `length`, so the whole
    // run reads as folder data; the checksum is resealed last because it covers these bytes.
    platform::put_le(set + 32 + 8, length, 8);
    platform::put_le(set + 32 + 20, first, 4);
    platform::put_le(set + 32 + 24, length, 8);
    reseal(set);
}

// Scans the first volume of the image and checks every shown row against what was expected.
void scan_and_check(const std::string& image, const expected_t& expected, exfat_recovery_c& engine) {
    // Volume (0, 0) is the first volume of the first attached disk, which must mount as exFAT.
    engine_test::attached_disks disks({image});
    volume_item_s volume = disks.volume(0, 0);
    ASSERT_EQ(volume.file_system, "exFAT");
    ASSERT_TRUE(engine_test::scan(engine, volume));
    auto shown = engine_test::shown_rows(engine_exfat, engine);
    expected_t listed;
    QTemporaryDir out;
    int n = 0;
    for (const auto& [path, rows] : shown) {
        for (const recovery_item_s& row : rows) {
            // Of bits 0x10 and 0x40, each shown row must carry 0x40 and not 0x10.
            EXPECT_EQ(row.attributes & 0x50, 0x40) << row.name.toStdString();
            // Each row is extracted to its own numbered file, so equal names in different folders
            // never overwrite each other.
            const QString target = out.filePath(QString::number(n++));
            EXPECT_EQ(engine.extract(row.id, target), 0) << row.name.toStdString();
            listed[path][row.name] = test_support::read_file(target.toStdString());
        }
    }
    // `listed` has the same shape as `expected`, so a missing file, an extra row such as a live
    // file, or any differing byte fails this one comparison.
    EXPECT_EQ(listed, expected);
}

}  // namespace

TEST(exfat_engine, lists_deleted_files_in_their_folders_under_full_names_and_recovers_them_exactly) {
    exfat_builder_c builder;
    expected_t expected;
    auto add = [&](int parent, const QString& path, const std::string& name, std::vector<uint8_t> data,
                   entry_options_s options) {
        // Only the first valid_length bytes are expected back, with the rest as zeros: "half
        // written.bin" has 20000 bytes and a valid length of 5000, so bytes 5000 to 19999 are
        // expected to be 0.
        if (options.valid_length < data.size()) {
            auto shown = data;
            std::fill(shown.begin() + static_cast<long>(options.valid_length), shown.end(), 0);
            expected[path][QString::fromStdString(name)] = shown;
        } else {
            expected[path][QString::fromStdString(name)] = data;
        }
        builder.add_file(parent, name, std::move(data), options);
    };
    add(exfat_builder_c::root, "/", "top file.txt", byte_pattern(100, 1), deleted());
    const int docs = builder.add_folder(exfat_builder_c::root, "Documents");
    // Added through the builder and not through `add`, so it is absent from `expected`; a live
    // file shown as a row would fail the check.
    builder.add_file(docs, "live.txt", byte_pattern(700, 2));
    add(docs, "/Documents", "rapport 2024 – définitif.docx", byte_pattern(50000, 3), deleted());
    add(docs, "/Documents", "pieces.bin", byte_pattern(70000, 4), deleted(storage_e::fragmented));
    entry_options_s gone_chain = deleted(storage_e::chained);
    // The file's chain is cleared, yet its full content is still expected back.
    gone_chain.clear_chain = true;
    add(docs, "/Documents", "chain gone.bin", byte_pattern(30000, 5), gone_chain);
    entry_options_s half = deleted();
    half.valid_length = 5000;
    add(docs, "/Documents", "half written.bin", byte_pattern(20000, 6), half);
    add(docs, "/Documents", "empty.txt", {}, deleted());
    entry_options_s recomputed = deleted();
    recomputed.recompute_checksum = true;
    add(docs, "/Documents", "recomputed.txt", byte_pattern(10, 7), recomputed);
    std::string long_name;
    // 255 UTF-16 units fill 17 name entries of 15 units each.
    for (int i = 0; i < 85; ++i) long_name += "写真";  // 170 units
    for (int i = 0; i < 85; ++i) long_name += "x";     // 255 in all
    add(docs, "/Documents", long_name, byte_pattern(3000, 8), deleted());
    const int old = builder.add_folder(exfat_builder_c::root, "Old", deleted(storage_e::chained));
    add(old, "/Old", "inner.bin", byte_pattern(9000, 9), deleted());
    // Live in a deleted folder, so it is expected among the folder's rows like the deleted files.
    add(old, "/Old", "left live.txt", byte_pattern(400, 10), entry_options_s{});  // lost with its folder
    const int deeper = builder.add_folder(old, "Deeper", deleted());
    add(deeper, "/Old/Deeper", "deepest.txt", byte_pattern(12345, 11), deleted(storage_e::fragmented));
    // Nothing is added for "Empty", so any row shown under it fails the check.
    builder.add_folder(exfat_builder_c::root, "Empty");

    test_support::scratch_dir dir;
    const std::string image = dir.file("card.img");
    write_checked(builder, image);
    // The hashes taken before and after show that the scan and the extraction leave the image
    // unchanged.
    const std::string hash = test_support::sha256_file(image);
    exfat_recovery_c engine;
    scan_and_check(image, expected, engine);
    QString path;
    // Id 0 must also resolve to a path with a zero result.
    EXPECT_EQ(engine.full_path(0, path), 0);
    EXPECT_EQ(test_support::sha256_file(image), hash);
}

TEST(exfat_engine, every_geometry_checked_clean_gives_back_its_files) {
    struct {
        uint32_t sector, cluster;
        // Sector bytes, cluster bytes and volume size for each case, from 512/512 on 4 MiB to
        // 4096/131072 on 64 MiB.
        uint64_t volume;
    } geometries[] = {{512, 512, 4 << 20}, {512, 65536, 32 << 20}, {4096, 4096, 16 << 20}, {4096, 131072, 64 << 20}};
    for (const auto& g : geometries) {
        SCOPED_TRACE(std::to_string(g.sector) + "/" + std::to_string(g.cluster));
        exfat_fixture::volume_options_s options;
        options.sector_bytes = g.sector;
        options.cluster_bytes = g.cluster;
        options.volume_bytes = g.volume;
        exfat_builder_c builder(options);
        expected_t expected;
        const int folder = builder.add_folder(exfat_builder_c::root, "DCIM", entry_options_s{});
        // Three clusters plus 17 bytes, and five clusters less 3, so each file ends partway into
        // its last cluster: with 512-byte clusters that gives 1553 and 2557 bytes.
        expected["/DCIM"]["IMG_0001.JPG"] = byte_pattern(3 * g.cluster + 17, 1);
        builder.add_file(folder, "IMG_0001.JPG", expected["/DCIM"]["IMG_0001.JPG"], deleted());
        expected["/DCIM"]["IMG_0002.JPG"] = byte_pattern(5 * g.cluster - 3, 2);
        builder.add_file(folder, "IMG_0002.JPG", expected["/DCIM"]["IMG_0002.JPG"], deleted(storage_e::fragmented));
        test_support::scratch_dir dir;
        write_checked(builder, dir.file("v.img"));
        exfat_recovery_c engine;
        scan_and_check(dir.file("v.img"), expected, engine);
    }
}

TEST(exfat_engine, volumes_that_lie_end_a_folder_never_the_scan) {
    exfat_builder_c builder;
    builder.add_file(exfat_builder_c::root, "first.txt", byte_pattern(100, 1), deleted());
    const int loop = builder.add_folder(exfat_builder_c::root, "Loop");
    builder.add_file(loop, "in loop.txt", byte_pattern(200, 2), deleted());
    const int self = builder.add_folder(loop, "Self");  // its entry will name the root's cluster
    std::vector<uint8_t> image;
    ASSERT_TRUE(builder.build(image)) << builder.error();
    // The root folder's first cluster.
    const uint32_t root = builder.clusters(exfat_builder_c::root).front();
    // The root's chain loops on itself, and "Self" points back at the root.
    platform::put_le(&image[builder.fat_offset_bytes() + 4 * root], root, 4);
    uint8_t* self_set = &image[builder.set_offset(self)];
    // Self's first cluster (stream offset 20) now names the root; resealing keeps the set's
    // checksum valid, so the set is still read.
    platform::put_le(self_set + 32 + 20, root, 4);
    reseal(self_set);

    test_support::scratch_dir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("loop.img"), image));
    expected_t expected;
    // Only the two deleted files are expected, each once, although the root is reachable both
    // through its own looping chain and through "Self".
    expected["/"]["first.txt"] = byte_pattern(100, 1);
    expected["/Loop"]["in loop.txt"] = byte_pattern(200, 2);
    exfat_recovery_c engine;
    scan_and_check(dir.file("loop.img"), expected, engine);
}

// Folders whose clusters overlap: each cluster is read as folder data once, however many folders
// point at it, so the scan reads less than the volume and still lists what lies there, once.
TEST(exfat_engine, folders_on_shared_clusters_are_read_once) {
    constexpr uint32_t base = 400;             // first cluster of the shared area, far past the builder's
    // With the 4096-byte clusters the lengths here assume, 600 clusters make 2,457,600 bytes.
    constexpr uint32_t shared_clusters = 600;  // 2.4 MiB of entries without an end-of-directory mark
    struct shape_s {
        const char* what;
        // Points the folders at the shared area; returns the path of the folder that reads it first.
        std::function<QString(exfat_builder_c&, std::vector<uint8_t>&, const std::vector<int>&, const uint8_t* victim)>
            craft;
        int folders;
    } shapes[] = {
        {"200 sibling folders, each 2 MiB from one cluster further on",
         [](exfat_builder_c& b, std::vector<uint8_t>& image, const std::vector<int>& folders, const uint8_t* victim) {
             // Folder i covers 512 clusters from base + i, so F0 covers 400 to 911 and F199 covers
             // 599 to 1110; all 200 ranges overlap.
             for (size_t i = 0; i < folders.size(); ++i)
                 point_folder(&image[b.set_offset(folders[i])], base + static_cast<uint32_t>(i), 512 * 4096);
             // The victim's three-entry set goes into cluster base + 300, which every folder's
             // range covers; F0 is read first, so it is the one expected to list the victim.
             std::copy(victim, victim + 96, &image[b.cluster_offset(base + 300)]);
             return QString("/F0");
         },
         200},
        {"a folder holding the next one cluster further on, the last holding the first",
         [](exfat_builder_c& b, std::vector<uint8_t>& image, const std::vector<int>& folders, const uint8_t* victim) {
             // In this shape there is one folder, F0, and it covers the whole shared area.
             point_folder(&image[b.set_offset(folders[0])], base, uint64_t{shared_clusters} * 4096);
             for (uint32_t j = 0; j < shared_clusters; ++j) {
                 uint8_t* set = &image[b.cluster_offset(base + j)];
                 // Each shared cluster starts with a copy of F0's 96-byte set, pointed at the next
                 // cluster for the clusters that remain; the last one points back at base for all
                 // 600 clusters, closing a loop.
                 std::copy(&image[b.set_offset(folders[0])], &image[b.set_offset(folders[0])] + 96, set);
                 const uint32_t next = j + 1 < shared_clusters ? j + 1 : 0;
                 point_folder(set, base + next, uint64_t{shared_clusters - next} * 4096);
             }
             // The victim's set goes at offset 128 of the last cluster, past that cluster's
             // 96-byte folder set and one 32-byte filler entry.
             std::copy(victim, victim + 96, &image[b.cluster_offset(base + shared_clusters - 1) + 128]);
             return QString("/F0");
         },
         1},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        exfat_builder_c builder;
        const int victim = builder.add_file(exfat_builder_c::root, "victim.txt", byte_pattern(3000, 1), deleted());
        std::vector<int> folders;
        for (int i = 0; i < shape.folders; ++i)
            folders.push_back(builder.add_folder(exfat_builder_c::root, "F" + std::to_string(i)));
        auto image = std::make_shared<std::vector<uint8_t>>();
        ASSERT_TRUE(builder.build(*image)) << builder.error();
        ASSERT_GT(builder.cluster_count(), base + shared_clusters);
        ASSERT_LT(builder.clusters(folders.back()).back(), base);
        // Entries that are neither sets nor an end mark fill the shared area.
        std::fill(&(*image)[builder.cluster_offset(base)], &(*image)[builder.cluster_offset(base + shared_clusters)], 0x7F);
        // 96 bytes hold three 32-byte entries: the file entry, its stream and one name entry.
        const std::vector<uint8_t> victim_set(&(*image)[builder.set_offset(victim)], &(*image)[builder.set_offset(victim)] + 96);
        const QString first_reader = shape.craft(builder, *image, folders, victim_set.data());

        platform::test::add_memory_disk("shared", image);
        expected_t expected;
        expected["/"]["victim.txt"] = byte_pattern(3000, 1);
        // The victim is expected twice: in the root, and under the folder that reads the shared
        // copy first, and under no other folder.
        expected[first_reader]["victim.txt"] = byte_pattern(3000, 1);
        exfat_recovery_c engine;
        scan_and_check("mem:shared", expected, engine);
        EXPECT_TRUE(engine.scan_failure().isEmpty());
        // Shape one gives 1 + 1 + 200 + 0 + 1 = 203 records; shape two gives 1 + 1 + 1 + 600 + 1 =
        // 604.
        EXPECT_EQ(engine.records().size(), 1u + 1u + folders.size() + (shape.folders == 1 ? shared_clusters : 0) + 1u)
            << "the root, the victim, the folders, the sets of the shared area and the victim's copy";
        // Reading 200 folders of 2 MiB one by one would take about 400 MiB; staying below the
        // image's size shows each shared cluster is read once.
        EXPECT_LT(platform::test::memory_disk_bytes_read("shared"), image->size());
    }
}

// A record's key is where its set lies, also in a folder whose clusters go out of order.
TEST(exfat_engine, sets_in_a_fragmented_folder_are_keyed_by_where_they_lie) {
    exfat_fixture::volume_options_s small_clusters;
    // 512-byte clusters spread the 60 sets of 96 bytes each, 5760 bytes in all, over about 12
    // clusters, and the folder's clusters go out of order.
    small_clusters.cluster_bytes = 512;
    exfat_builder_c builder(small_clusters);
    const int folder = builder.add_folder(exfat_builder_c::root, "Pieces", deleted(storage_e::fragmented));
    std::map<int, std::u16string> files;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "file " + std::to_string(i) + ".txt";
        files[builder.add_file(folder, name, byte_pattern(10, static_cast<uint32_t>(i)), deleted())] =
            std::u16string(name.begin(), name.end());
    }
    auto image = std::make_shared<std::vector<uint8_t>>();
    ASSERT_TRUE(builder.build(*image)) << builder.error();
    ASSERT_GT(builder.clusters(folder).size(), 8u);
    std::map<uint64_t, std::u16string> expected, keyed;
    // Each file's expected key is the byte offset of its set in the image.
    for (const auto& [node, name] : files) expected[builder.set_offset(node)] = name;

    platform::test::add_memory_disk("pieces", image);
    engine_test::attached_disks disks({"mem:pieces"});
    exfat_recovery_c engine;
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
    for (const auto& [key, record] : engine.records())
        if (key && !(record->attributes & exfat_recovery_c::attribute_folder)) keyed[key] = record->name;
    EXPECT_EQ(keyed, expected);
}

TEST(exfat_engine, time_stamps_become_seconds_since_1970) {
    const uint32_t noon = exfat_fixture::stamp(2024, 5, 6, 12, 0, 10);
    const int64_t noon_utc = 1714996810;
    struct {
        uint8_t ten_ms, utc;
        int64_t seconds;
    } cases[] = {
        {0, 0x80, noon_utc},                         // UTC
        {150, 0x80, noon_utc + 1},                   // 1.5 s more: the whole second counts
        {0, 0x80 | 8, noon_utc - 2 * 3600},          // two hours east
        {0, 0x80 | (128 - 20), noon_utc + 5 * 3600}, // five hours west
        {0, 0x00, noon_utc},                         // no offset: local time, UTC in the tests
    };
    for (const auto& c : cases) EXPECT_EQ(exfat_recovery_c::time_to_seconds(noon, c.ten_ms, c.utc), c.seconds);
    // A zero stamp maps to 0.
    EXPECT_EQ(exfat_recovery_c::time_to_seconds(0, 0, 0x80), 0);
}

TEST(exfat_engine, a_volume_from_mkfs_exfat_mounts_and_shows_nothing) {
    if (!test_support::have_tool("mkfs.exfat")) GTEST_SKIP() << "mkfs.exfat absent";
    for (const char* cluster : {"4K", "128K"}) {
        test_support::scratch_dir dir;
        const std::string image = dir.file("fresh.img");
        // A sparse 64 MiB file, formatted twice, with 4K and then 128K clusters.
        ASSERT_TRUE(test_support::make_sparse_file(image, 64 << 20));
        std::string out;
        ASSERT_EQ(test_support::run_command(std::string("mkfs.exfat -c ") + cluster + " -L FRESH '" + image + "' 2>&1", &out), 0)
            << out;
        engine_test::attached_disks disks({image});
        exfat_recovery_c engine;
        ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
        EXPECT_EQ(engine.records().size(), 1u);  // the root
        // The label, the bitmap and the up-case table are counted as scanned even though no record
        // is made for them.
        EXPECT_GE(engine.scanned_count(), 3u);    // label, bitmap and up-case table
        EXPECT_TRUE(build_result_folders(engine_exfat, &engine).nodes.empty());
    }
}

TEST(exfat_engine, a_volume_that_does_not_mount_is_a_failed_scan_not_an_empty_one) {
    // An 8 MiB disk of zeros held in memory, which cannot mount as exFAT.
    platform::test::add_memory_disk("blank", std::make_shared<std::vector<uint8_t>>(8 << 20, 0));
    engine_test::attached_disks disks({"mem:blank"});
    exfat_recovery_c engine;
    // The scan call itself succeeds; the mount failure is reported through scan_failure, and
    // reset() clears it.
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
    EXPECT_TRUE(engine.scan_failure().startsWith("the volume cannot be mounted: ")) << engine.scan_failure().toStdString();
    engine.reset();
    EXPECT_TRUE(engine.scan_failure().isEmpty());
}
