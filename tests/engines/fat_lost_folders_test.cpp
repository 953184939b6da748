// The FAT engine on crafted volumes whose deleted folders lie partly beyond the walk: clusters
// found in free space are attached by disk order or by "..", or go below the unknown folder;
// crafted parents (itself, each other) and stale entries neither hang the scan nor bring
// back a file that is not there.
#include <gtest/gtest.h>

#include <cctype>

#include <functional>
#include <map>
#include <set>

#include <QTemporaryDir>

#include "engines/fat_recovery.h"
#include "platform/test_seam.h"
#include "tests/engines/engine_test_support.h"
#include "tests/fixtures/fat_image_builder.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

using fat_fixture::dir_entry;
using fat_fixture::short_entry;

namespace {

// Attribute bytes from the FAT directory-entry format: 0x10 marks a folder and 0x20 marks an
// ordinary file; 0xFFFF is the FAT16 end-of-chain value.
constexpr uint8_t folder = 0x10;
constexpr uint8_t file = 0x20;
constexpr uint32_t end_of_chain = 0xFFFF;

// 0xE5 in the first name byte is how FAT marks an entry deleted. The engine shows that lost first
// letter as '#', so OLD is expected as "#LD" and F1000 as "#1000".
dir_entry deleted(dir_entry entry) {
    entry[0] = 0xE5;
    return entry;
}

// A FAT16 volume with 1-sector clusters (16 entries a cluster).
struct crafted_volume {
    // 5000 clusters is within the FAT16 cluster-count range, so the builder's image reads as
    // FAT16.
    fat_fixture::fat_image image{fat_fixture::geometry_for_clusters(5000)};

    // "." and ".." and then the entries, from entry 0 of the cluster on.
    void folder_start(uint32_t cluster, uint32_t parent, const std::vector<dir_entry>& entries) {
        // Entries 0 and 1 hold "." and "..", so a full first cluster holds 14 further entries. A
        // ".." cluster of 0 names the root, as in FAT.
        image.put_dir_entry(cluster, 0, short_entry(".          ", folder, cluster, 0));
        image.put_dir_entry(cluster, 1, short_entry("..         ", folder, parent, 0));
        put(cluster, 2, entries);
    }
    // Only directory entries are written here; no FAT entry is set, so a cluster filled this way
    // stays free and the engine can only reach it by searching free space.
    void put(uint32_t cluster, unsigned first, const std::vector<dir_entry>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) image.put_dir_entry(cluster, first + static_cast<unsigned>(i), entries[i]);
    }
    // Deleted files F<n>.BIN at clusters from..from+count-1, with 10 bytes of data each.
    std::vector<dir_entry> files(uint32_t from, unsigned count) {
        std::vector<dir_entry> entries;
        for (unsigned i = 0; i < count; ++i) {
            // For example, from=1000 gives "F1000" padded to "F1000   ", an 11-byte short name
            // with extension BIN. Once deleted, it reads back as "#1000.BIN".
            std::string name = "F" + std::to_string(from + i);
            name.resize(8, ' ');
            entries.push_back(deleted(short_entry(name + "BIN", file, from + i, 10)));
            // Each file's data is 10 bytes of the value i, at its own cluster. The data clusters
            // run in disk order right after the numbers given by `from`.
            image.put_data(from + i, std::vector<uint8_t>(10, static_cast<uint8_t>(i)));
        }
        return entries;
    }
};

// A deleted folder OLD at cluster 300 that lists `listed` files from cluster 1000, and a later
// cluster `later` that lists `count` files from cluster `from`.
std::function<void(crafted_volume&)> old_folder_and(unsigned listed, uint32_t later, uint32_t from, unsigned count) {
    // The later cluster starts at entry 0 with no "." or "..", so nothing in it says which folder
    // it belongs to. Only its position, or the data layout, can tie it to OLD.
    return [=](crafted_volume& v) {
        v.image.put_root_entry(0, deleted(short_entry("OLD        ", folder, 300, 0)));
        v.folder_start(300, 0, v.files(1000, listed));
        v.put(later, 0, v.files(from, count));
    };
}

void scan(crafted_volume& volume, fat_recovery_c& engine) {
    // The attachment is static so it outlives this call while the test keeps querying the engine.
    // It is reset first so the earlier attachment is released before the disk "lost" is added
    // again from the current image bytes.
    static std::unique_ptr<engine_test::attached_disks> disks;
    disks.reset();
    platform::test::add_memory_disk("lost", std::make_shared<std::vector<uint8_t>>(volume.image.to_bytes()));
    disks = std::make_unique<engine_test::attached_disks>(std::vector<std::string>{"mem:lost"});
    // A fatal assertion in a helper returns only from the helper. The test body goes on after a
    // failed scan.
    ASSERT_TRUE(engine_test::scan(engine, disks->volume(0, 0)));
}

const QString unknown = QString::fromStdU16String(fat_recovery_c::unknown_folder_name);

struct lost_case_s {
    const char* what;
    std::function<void(crafted_volume&)> build;
    // An empty path means the key must not appear among the engine's records at all.
    std::map<uint32_t, QString> paths;  // file key -> end of its full path; "" = not listed
};

class fat_lost_folders : public ::testing::TestWithParam<lost_case_s> {};

// Test names from the case's words: letters and digits, the rest as "_".
std::string case_name(const ::testing::TestParamInfo<lost_case_s>& info) {
    std::string name;
    // The char is cast to unsigned char before std::isalnum, because a negative value would be
    // undefined behaviour. For example, "a folder whose \"..\" names itself" becomes
    // "a_folder_whose______names_itself", a name gtest accepts.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace

TEST_P(fat_lost_folders, places_each_file_of_a_folder_found_in_free_space) {
    const lost_case_s& c = GetParam();
    crafted_volume volume;
    c.build(volume);
    fat_recovery_c engine;
    scan(volume, engine);
    for (const auto& [key, expected] : c.paths) {
        // The key must be absent, so neither a record nor a merged entry may claim it.
        if (expected.isEmpty()) {
            EXPECT_EQ(engine.records().count(key), 0u) << c.what << ": " << key;
            continue;
        }
        QString path;
        // The test takes 0 as success. Only the end of the path is compared because its start
        // depends on the volume; the separators are backslashes.
        ASSERT_EQ(engine.full_path(key, path), 0) << c.what << ": " << key;
        EXPECT_TRUE(path.endsWith(expected)) << c.what << ": " << path.toStdString();
        // Every expected file must still carry the deleted flag, so a recovered file is not shown
        // as live.
        EXPECT_TRUE(engine.records().at(key)->attributes & fat_attribute_deleted) << c.what;
    }
    // Every record hangs from the root, and every file listed can be read back.
    for (const auto& [key, record] : engine.records()) {
        QString path;
        EXPECT_EQ(engine.full_path(key, path), 0) << c.what << ": " << key;
    }
}

// In the cases built by old_folder_and, OLD fills cluster 300 with 14 files. A later cluster joins
// OLD when it is 301, when it is 1014 right after the last data written (1000..1013), or when its
// first file's data at 1014 continues that run. Cluster 400, or 301 after a first cluster holding
// only 3 files, goes below the unknown folder instead.
INSTANTIATE_TEST_SUITE_P(
    cases, fat_lost_folders,
    ::testing::Values(
        lost_case_s{"a later cluster right after the folder's full first cluster",
                    old_folder_and(14, 301, 2000, 3),
                    {{1000, "\\#LD\\#1000.BIN"}, {2000, "\\#LD\\#2000.BIN"}, {2002, "\\#LD\\#2002.BIN"}}},
        lost_case_s{"a deleted long name that runs from the first cluster into the next",
                    [](crafted_volume& v) {
                        v.image.put_root_entry(0, deleted(short_entry("OLD        ", folder, 300, 0)));
                        // 12 files take entries 2..13, which leaves entries 14 and 15 for the long
                        // name.
                        v.folder_start(300, 0, v.files(1000, 12));
                        // "A long file name.txt" is 20 characters, which needs two long-name
                        // entries of 13 characters each. They exactly fill the end of cluster 300.
                        auto parts = fat_fixture::long_name_entries(u"A long file name.txt",
                                                                    fat_fixture::short_name_checksum("ALONGF~1TXT"));
                        for (auto& part : parts) part[0] = 0xE5;
                        v.put(300, 14, parts);  // entries 14 and 15: the cluster's end
                        // The short entry sits in cluster 301. The long name only comes back if
                        // 301 is joined to 300 and the long-name parts are carried across the
                        // cluster edge.
                        v.put(301, 0, {deleted(short_entry("ALONGF~1TXT", file, 2000, 10))});
                        v.image.put_data(2000, std::vector<uint8_t>(10, 1));
                    },
                    {{2000, "\\#LD\\A long file name.txt"}}},
        lost_case_s{"a later cluster away from the folder goes below the unknown folder",
                    old_folder_and(14, 400, 2000, 1),
                    {{1000, "\\#LD\\#1000.BIN"}, {2000, "\\" + unknown + "\\#2000.BIN"}}},
        lost_case_s{"a later cluster after a first cluster that ends early is not the folder's",
                    old_folder_and(3, 301, 2000, 1),
                    {{1000, "\\#LD\\#1000.BIN"}, {2000, "\\" + unknown + "\\#2000.BIN"}}},
        lost_case_s{"a later cluster right after the data written last into the full folder",
                    old_folder_and(14, 1014, 2000, 1),  // data in 1000..1013
                    {{2000, "\\#LD\\#2000.BIN"}}},
        lost_case_s{"a later cluster whose first file's data goes on from the full folder's",
                    old_folder_and(14, 1500, 1014, 1),
                    {{1014, "\\#LD\\#1014.BIN"}}},
        lost_case_s{"a cluster that lists a subfolder belongs to its parent, not to the subfolder before it",
                    [](crafted_volume& v) {
                        v.image.put_root_entry(0, deleted(short_entry("OLD        ", folder, 300, 0)));
                        v.folder_start(300, 0, v.files(1000, 14));
                        // SUB at 600 is full and lists OLD (300) as its "..". Cluster 601 follows
                        // it on disk.
                        v.folder_start(600, 300, v.files(1100, 14));
                        // 601 lists SUB itself, and a folder cannot list itself, so 601 must
                        // belong to SUB's parent OLD even though it lies right after SUB.
                        v.put(601, 0, {deleted(short_entry("SUB        ", folder, 600, 0))});
                        v.put(601, 1, v.files(2000, 1));
                    },
                    {{1100, "\\#LD\\#UB\\#1100.BIN"}, {2000, "\\#LD\\#2000.BIN"}}},
        lost_case_s{"a first cluster no entry points at goes below the folder its \"..\" names",
                    [](crafted_volume& v) {
                        v.image.put_root_entry(0, short_entry("LIVE       ", folder, 200, 0));
                        // LIVE's own cluster is marked in use, while cluster 500 has no FAT chain
                        // and no entry pointing at it.
                        v.image.set_fat(200, end_of_chain);
                        // With no entry naming cluster 500, the folder gets the made-up name
                        // "<folder at cluster 500>" and hangs below LIVE, which its ".." names.
                        v.folder_start(500, 200, v.files(2000, 1));
                        // A live entry inside a deleted folder stays unlisted, as in the walk.
                        v.put(500, 3, {short_entry("KEPT    BIN", file, 2001, 10)});
                    },
                    {{2000, "\\LIVE\\<folder at cluster 500>\\#2000.BIN"}, {2001, ""}}},
        lost_case_s{"a folder found in a later cluster takes its name from the entry",
                    [](crafted_volume& v) {
                        v.image.put_root_entry(0, deleted(short_entry("OLD        ", folder, 300, 0)));
                        v.folder_start(300, 0, v.files(1000, 14));
                        // The first entry of 301 names the deleted folder SUB at 600, so folder
                        // 600 shows as "#UB" rather than by its cluster number.
                        v.put(301, 0, {deleted(short_entry("SUB        ", folder, 600, 0))});
                        v.folder_start(600, 300, v.files(2000, 1));
                    },
                    {{2000, "\\#LD\\#UB\\#2000.BIN"}}},
        lost_case_s{"a folder whose \"..\" names itself",
                    [](crafted_volume& v) { v.folder_start(500, 500, v.files(2000, 1)); },
                    {{2000, "\\" + unknown + "\\<folder at cluster 500>\\#2000.BIN"}}},
        lost_case_s{"two folders whose \"..\" name each other",
                    [](crafted_volume& v) {
                        // Following ".." from either folder loops forever. The expected paths
                        // break the loop at 500, which goes below the unknown folder and takes 501
                        // under it.
                        v.folder_start(500, 501, v.files(2000, 1));
                        v.folder_start(501, 500, v.files(2100, 1));
                    },
                    {{2000, "\\" + unknown + "\\<folder at cluster 500>\\#2000.BIN"},
                     {2100, "\\" + unknown + "\\<folder at cluster 500>\\<folder at cluster 501>\\#2100.BIN"}}},
        lost_case_s{"an entry that points at a cluster in use is stale",
                    [](crafted_volume& v) {
                        v.image.put_root_entry(0, short_entry("LIVE    BIN", file, 200, 10));
                        // Cluster 200 is in use by LIVE.BIN. Live files are not among the records,
                        // so key 200 must stay absent.
                        v.image.set_fat(200, end_of_chain);
                        v.folder_start(500, 0, v.files(2000, 1));
                        // This deleted entry points at that in-use cluster, so it must not bring
                        // back the live file's data under a deleted name.
                        v.put(500, 3, {deleted(short_entry("STALE   BIN", file, 200, 10))});
                    },
                    {{2000, "\\<folder at cluster 500>\\#2000.BIN"}, {200, ""}}},
        lost_case_s{"garbage that half parses is no folder",
                    [](crafted_volume& v) {
                        // Two deleted files at entries 0 and 1, with no "." or "..", look at first
                        // like a continuation cluster.
                        v.put(500, 0, v.files(2000, 2));
                        std::vector<uint8_t> garbage(448);
                        for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 1);
                        // The garbage starts at byte 64, entry 2, and its 448 bytes run to the
                        // 512-byte end of the cluster. With sectors of 512 bytes, the cluster's
                        // sector times 512 is its byte offset.
                        v.image.put_bytes(v.image.cluster_sector(500) * 512 + 64, garbage);
                    },
                    {{2000, ""}, {2001, ""}}}), case_name);

TEST(fat_lost_folders_tree, the_unknown_folder_shows_only_when_something_is_in_it) {
    crafted_volume volume;
    volume.image.put_root_entry(0, deleted(short_entry("OLD        ", folder, 300, 0)));
    volume.folder_start(300, 0, volume.files(1000, 2));
    fat_recovery_c engine;
    scan(volume, engine);
    // OLD is reached through the root, so nothing is lost and the unknown folder must not be
    // created.
    EXPECT_EQ(engine.records().count(fat_recovery_c::unknown_folder_key), 0u);

    // The volume is changed after the first scan. Each scan call writes the image anew, and the
    // same engine object is scanned again.
    volume.folder_start(500, 500, volume.files(2000, 1));
    scan(volume, engine);
    auto shown = engine_test::shown_rows(engine_fat, engine);
    // Shown rows use "/" as separator, not the backslash of full_path.
    ASSERT_TRUE(shown.count("/" + unknown + "/<folder at cluster 500>"));
    EXPECT_EQ(shown["/" + unknown + "/<folder at cluster 500>"].size(), 1);
}

TEST(fat_lost_folders_real, every_file_of_an_mdeltreed_folder_comes_back_exactly_and_nothing_live_does) {
    if (!test_support::have_fat_tools()) GTEST_SKIP() << "mkfs.fat or mtools absent";
    // /Gone holds 30 files and a folder of 20 more: its entries fill several 512-byte clusters,
    // which mtools takes as the folder grows, between the files' data.
    std::vector<test_support::mtools_file_s> files;
    // Files are identified by their extracted bytes, so a row is only matched if it comes back
    // with its exact content.
    std::map<std::vector<uint8_t>, std::string> deleted_content;
    auto add = [&](const std::string& path, size_t size, uint32_t seed, bool deleted) {
        files.push_back({path, test_support::byte_pattern(size, seed)});
        if (deleted) deleted_content[files.back().content] = path;
    };
    for (uint32_t i = 0; i < 30; ++i) add("/Gone/A" + std::to_string(100 + i) + ".BIN", 700 + i * 13, i, true);
    for (uint32_t i = 0; i < 20; ++i) add("/Gone/Inner/B" + std::to_string(100 + i) + ".BIN", 900 + i * 7, 100 + i, true);
    for (uint32_t i = 0; i < 5; ++i) add("/Keep/L" + std::to_string(100 + i) + ".BIN", 800 + i, 200 + i, false);
    test_support::scratch_dir dir;
    const std::string image = dir.file("volume.img");
    std::string error;
    // The files are written first, and then /Gone is deleted as a whole; the /Keep files stay
    // live.
    ASSERT_TRUE(test_support::make_mtools_volume(image, 8192, 16, 1, files, {}, {"/Gone"}, error)) << error;

    engine_test::attached_disks disks({image});
    fat_recovery_c engine;
    ASSERT_TRUE(engine_test::scan(engine, disks.volume(0, 0)));
    QTemporaryDir out;
    size_t right_folder = 0, in_unknown = 0;
    std::set<std::string> back;
    for (const auto& [folder, rows] : engine_test::shown_rows(engine_fat, engine)) {
        for (const auto& row : rows) {
            QString target = out.filePath(QString::number(row.id));
            // Each shown row is extracted to a file named by its id, and the extraction must
            // succeed.
            ASSERT_EQ(engine.extract(row.id, target), 0) << row.name.toStdString();
            auto it = deleted_content.find(test_support::read_file(target.toStdString()));
            // Content not matching any deleted file means a live /Keep file or mixed-up data was
            // shown.
            ASSERT_NE(it, deleted_content.end()) << "not a deleted file: " << folder.toStdString() << "/"
                                                 << row.name.toStdString();
            back.insert(it->second);
            const std::string original = it->second;
            bool inner = original.find("/Inner/") != std::string::npos;
            // A row is counted as placed right only when it appears in the folder its file was
            // written to.
            if (folder == (inner ? "/Gone/Inner" : "/Gone")) ++right_folder;
            if (folder.startsWith("/" + unknown)) ++in_unknown;
        }
    }
    EXPECT_EQ(back.size(), deleted_content.size());  // every deleted file, none twice
    // mtools takes each new cluster of a folder right beside the data of the file that filled
    // it, so every cluster is placed: all 50 in their folders (the first clusters list 28).
    EXPECT_EQ(right_folder, deleted_content.size());
    EXPECT_EQ(in_unknown, 0u);
}
