// Directory listings over crafted volumes: short names (code page 936, NT case bits, deleted
// entries), long names and their faults, skipped entries, cluster chains.
#include <gtest/gtest.h>

#include "disk/cp936.h"
#include "platform/test_seam.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/fat_image_builder.h"
#include "tests/support/test_support.h"

using namespace fat_fixture;
using disk_test::attached_drives;
using disk_test::walked_entry;

namespace {

// Plain files in these tests carry only the archive bit, so a listed entry's attributes can be
// compared exactly, with the deleted bit as the only addition.
constexpr uint8_t archive = fat_attribute_archive;
constexpr uint8_t folder = fat_attribute_directory;

// Lists the root of a FAT12 volume whose root table holds the given entries.
std::vector<walked_entry> list_root(const std::vector<dir_entry>& entries) {
    // 300 clusters keeps the volume below the 4,085-cluster FAT12 limit; entries go into root
    // slots 0, 1, 2 and so on, so the listing order follows the vector's order.
    fat_image image(geometry_for_clusters(300));
    for (unsigned i = 0; i < entries.size(); ++i) image.put_root_entry(i, entries[i]);
    // drives is local, so the listing has to happen inside this function; only the collected
    // walked_entry values leave it.
    attached_drives drives({disk_test::memory_disk("root", image.to_bytes())});
    auto mounted = disk_test::mount(0);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value; the caller's size check then reports a failed mount.
    EXPECT_EQ(mounted->open_result, fat_ok);
    std::vector<walked_entry> listed;
    EXPECT_EQ(disk_test::list_dir(0, listed), fat_ok);
    return listed;
}

// Expected names are written as UTF-16 literals and converted here so they compare directly with
// the UTF-8 strings in walked_entry.
std::string u8(const std::u16string& text) { return disk_test::utf8(text); }

TEST(FatDirectory, ShortNames) {
    // stored is the raw 11-byte 8.3 field: 8 name bytes, then 3 extension bytes, padded with
    // spaces. case_bits is the NT case byte. The first four cases show its effect: 0x08 lowers the
    // base, 0x10 lowers the extension, and 0x18 lowers both.
    struct name_case {
        std::string stored;
        uint8_t case_bits;
        std::u16string expected;
        bool deleted;
    };
    // Example: "README  TXT" with 0x18 splits into README and TXT, both lowered, which gives
    // readme.txt. A stored 0xE5 first byte lists as ? and adds the deleted attribute bit, while
    // the letter after it stays.
    const name_case cases[] = {
        {"README  TXT", 0x00, u"README.TXT", false},
        {"README  TXT", 0x08, u"readme.TXT", false},
        {"README  TXT", 0x18, u"readme.txt", false},
        {"README  TXT", 0x10, u"README.txt", false},
        {"NOEXT      ", 0x00, u"NOEXT", false},
        {"A B     C D", 0x00, u"A.C", false},  // each part ends at its first space
        // The deletion mark stands alone: the letter after it stays.
        {"\xE5XAMPLE TXT", 0x00, u"?XAMPLE.TXT", true},
        {"\xE5XAMPLE TXT", 0x18, u"?xample.txt", true},
        {"\xE5\xC4\xE3     TXT", 0x00, u"?\u4F60.TXT", true},
        {"\x05XAMPLE TXT", 0x00, u"\u9322AMPLE.TXT", false},  // 0x05 stands for a real 0xE5
        {"\xC4\xE3\xBA\xC3    TXT", 0x00, u"\u4F60\u597D.TXT", false},
        {"AB\xB0     \xB0\xA1 ", 0x00, u"AB?.\u554A", false},  // a lead byte ending its part stands alone
        {"\x81\x30      DAT", 0x00, u"?0.DAT", false},         // 0x30 cannot follow a lead byte
        {"\x80       DAT", 0x00, u"\u20AC.DAT", false},
    };
    std::vector<dir_entry> entries;
    // All fourteen names go into one root table, with first cluster and size 0, because only names
    // and attributes are checked.
    for (const name_case& c : cases) entries.push_back(short_entry(c.stored, archive, 0, 0, c.case_bits));
    std::vector<walked_entry> listed = list_root(entries);
    // Deleted entries are listed too, so there is one result per case and index i pairs with
    // cases[i].
    ASSERT_EQ(listed.size(), std::size(cases));
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(listed[i].short_name, u8(cases[i].expected));
        // No long-name entries precede these short entries, so every long name must come back
        // empty.
        EXPECT_EQ(listed[i].long_name, "");
        EXPECT_EQ(listed[i].attributes, cases[i].deleted ? archive | fat_attribute_deleted : archive);
    }
}

// Deleted entries: the long-name entries in front of a deleted short entry give back its long
// name and, through their checksum, the short name's first byte.
TEST(FatDirectory, DeletedLongNames) {
    // Sets byte 0 of every entry in the run to 0xE5. For long-name entries, that byte is the
    // sequence number, so it is lost along with the short name's first byte.
    auto deleted = [](std::vector<dir_entry> entries) {
        for (auto& entry : entries) entry[0] = 0xE5;  // how a file is deleted
        return entries;
    };
    // Builds the long-name run for name, tagged with checksum sum, followed by the short entry
    // (first cluster 7, size 1234), and then deletes the whole run. Passing a sum that belongs to
    // another short name is how a case breaks the match.
    auto file = [&](const std::u16string& name, const std::string& stored, uint8_t sum) {
        std::vector<dir_entry> entries = long_name_entries(name, sum);
        entries.push_back(short_entry(stored, archive, 7, 1234));
        return deleted(entries);
    };
    const std::u16string three_parts = u"A rather long name for a file.txt";  // 13 + 13 + 7 units
    // 251 + 4 = 255 units, the longest long name. It needs 20 parts of 13 units, because 19 parts
    // hold only 247.
    const std::u16string max_name = std::u16string(251, u'n') + u".txt";
    // Removes one entry of the run, leaving a gap that the reader must notice through the sequence
    // numbers.
    auto drop = [](std::vector<dir_entry> entries, size_t at) {
        entries.erase(entries.begin() + static_cast<long>(at));
        return entries;
    };
    // Byte 13 of a long-name entry is its checksum. Flipping bits there makes that one entry
    // disagree with the short name and with the rest of the run.
    auto replace_checksum = [](std::vector<dir_entry> entries, size_t at) {
        entries[at][13] ^= 0x55;
        return entries;
    };
    struct deleted_case {
        const char* what;
        std::vector<dir_entry> entries;
        std::u16string long_name, short_name;
    };
    // When the whole run checks out, the short name's first byte is recovered as the byte whose
    // checksum matches the run, as in QUARTE~1.TXT. If a part is missing or altered, or if the
    // only matching byte would be lower case ('b' for bUDGET~1XLS), the long name is dropped and
    // the first byte stays ?.
    const deleted_case cases[] = {
        {"intact", file(u"Quarterly report.txt", "QUARTE~1TXT", short_name_checksum("QUARTE~1TXT")),
         u"Quarterly report.txt", u"QUARTE~1.TXT"},
        {"255 units", file(max_name, "NNNNNN~1TXT", short_name_checksum("NNNNNN~1TXT")), max_name, u"NNNNNN~1.TXT"},
        {"two full parts, the extension agrees", file(u"abcdefghijklmnopqrstuv.jpg", "ABCDEF~1JPG",
                                                       short_name_checksum("ABCDEF~1JPG")),
         u"abcdefghijklmnopqrstuv.jpg", u"ABCDEF~1.JPG"},
        // The name's end was overwritten: what is left starts with a full part.
        {"starts mid-name", drop(file(three_parts, "ARATHE~1TXT", short_name_checksum("ARATHE~1TXT")), 0), u"",
         u"?RATHE~1.TXT"},
        {"one part overwritten", replace_checksum(file(three_parts, "ARATHE~1TXT", short_name_checksum("ARATHE~1TXT")), 1),
         u"", u"?RATHE~1.TXT"},
        {"checksums disagree", replace_checksum(file(three_parts, "ARATHE~1TXT", short_name_checksum("ARATHE~1TXT")), 0),
         u"", u"?RATHE~1.TXT"},
        // A short name cannot begin with a lower-case letter.
        {"first byte illegal", file(u"Budget plan.xlsx", "BUDGET~1XLS", short_name_checksum("bUDGET~1XLS")), u"",
         u"?UDGET~1.XLS"},
    };
    // Each case gets a fresh volume through list_root, so the runs never see each other's entries.
    for (const deleted_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<walked_entry> listed = list_root(c.entries);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].long_name, u8(c.long_name));
        EXPECT_EQ(listed[0].short_name, u8(c.short_name));
        EXPECT_TRUE(listed[0].deleted());
        // Only byte 0 was overwritten, so the first cluster and size of a deleted entry still come
        // back intact.
        EXPECT_EQ(listed[0].first_cluster, 7u);
        EXPECT_EQ(listed[0].size, 1234u);
    }
    // A live entry between two deleted files: each deleted file keeps only its own run.
    std::vector<dir_entry> mixed = file(u"First file.txt", "FIRSTF~1TXT", short_name_checksum("FIRSTF~1TXT"));
    mixed.push_back(short_entry("LIVE    TXT", archive, 9, 10));
    auto second = file(u"Second file.txt", "SECOND~1TXT", short_name_checksum("SECOND~1TXT"));
    mixed.insert(mixed.end(), second.begin(), second.end());
    std::vector<walked_entry> listed = list_root(mixed);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].long_name, "First file.txt");
    // The live short entry has no long-name run of its own. The first file's run ended at its own
    // short entry, so nothing carries over to the live file.
    EXPECT_EQ(listed[1].long_name, "");
    EXPECT_EQ(listed[2].long_name, "Second file.txt");
}

// Fills one long-name part: the text, then a single 0 terminator, then 0xFFFF padding. A 13-unit
// text gets no terminator. Example: "zero" gives z, e, r, o, 0 and eight 0xFFFF units.
std::array<char16_t, 13> units_of(const std::u16string& text) {
    std::array<char16_t, 13> units;
    units.fill(0xFFFF);
    for (size_t i = 0; i < 13; ++i) units[i] = i < text.size() ? text[i] : i == text.size() ? 0 : 0xFFFF;
    return units;
}

TEST(FatDirectory, LongNames) {
    const std::string stored = "LONGNA~1TXT";
    // Every long-name entry carries this checksum unless a case alters it, so each case is decided
    // by the entries themselves.
    const uint8_t sum = short_name_checksum(stored);
    auto with_short = [&](std::vector<dir_entry> entries) {
        entries.push_back(short_entry(stored, archive, 0, 0));
        return entries;
    };
    auto join = [](std::vector<dir_entry> a, const std::vector<dir_entry>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::u16string max_name(255, u'n');
    const std::u16string exactly_26 = u"abcdefghijklmnopqrstuvwxyz";
    struct long_name_case {
        const char* what;
        std::vector<dir_entry> entries;
        std::u16string expected;
    };
    // In a sequence byte, 0x40 marks the last part and the low bits give the part number, so 0x41
    // is part 1 and also the last. 270 units need 21 parts, one more than a 255-unit name, so that
    // name is refused. Every broken case still lists the short entry, with an empty long name.
    const long_name_case cases[] = {
        {"one part", with_short(long_name_entries(u"Budget.xlsx", sum)), u"Budget.xlsx"},
        {"three parts", with_short(long_name_entries(u"A rather long name for a file.txt", sum)),
         u"A rather long name for a file.txt"},
        {"255 units", with_short(long_name_entries(max_name, sum)), max_name},
        {"wrong checksum", with_short(long_name_entries(u"Budget.xlsx", sum ^ 1)), u""},
        {"a part missing", with_short({long_name_entries(u"A rather long name for a file.txt", sum)[0],
                                       long_name_entries(u"A rather long name for a file.txt", sum)[2]}),
         u""},
        {"units after the end that are not 0xFFFF",
         with_short({long_name_entry(0x41, sum, {u'a', u'b', 0, u'c', 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                 0xFFFF, 0xFFFF, 0xFFFF})}),
         u""},
        // Sequence number 0 has no place in the name: skipped, not stored in front of the buffer.
        {"sequence 0 as the last part", with_short({long_name_entry(0x40, sum, units_of(u"zero"))}), u""},
        {"sequence 0 after sequence 1",
         with_short({long_name_entry(0xC1, sum, units_of(u"abcdefghijklm")), long_name_entry(0x80, sum, units_of(u"x"))}),
         u""},
        {"more than 20 parts", with_short(long_name_entries(std::u16string(270, u'x'), sum)), u""},
        // A broken name's units never join the next name: a 26-unit name has no 0 unit of its own.
        {"after a broken longer name",
         with_short(join({long_name_entry(0x43, sum ^ 7, units_of(u"STALESTALESTA"))}, long_name_entries(exactly_26, sum))),
         exactly_26},
    };
    // Each broken run costs only the long name: the file itself must still be listed once, under
    // its short name.
    for (const long_name_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<walked_entry> listed = list_root(c.entries);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].short_name, "LONGNA~1.TXT");
        EXPECT_EQ(listed[0].long_name, u8(c.expected));
    }
}

TEST(FatDirectory, LongNameNeedsRoomForItsTerminator) {
    fat_image image(geometry_for_clusters(300));
    // "twelve chars" is 12 units, which fit in one part; the short name TWELVE~1 has a blank
    // extension.
    std::vector<dir_entry> entries = long_name_entries(u"twelve chars", short_name_checksum("TWELVE~1   "));
    entries.push_back(short_entry("TWELVE~1   ", archive, 0, 0));
    for (unsigned i = 0; i < entries.size(); ++i) image.put_root_entry(i, entries[i]);
    attached_drives drives({disk_test::memory_disk("root", image.to_bytes())});
    auto mounted = disk_test::mount(0);
    // Capacity counts char16_t units, terminator included. With 13, the name and its 0 fit. With
    // 12, the terminator has no room, so only an empty name is written. With 0 or -1, nothing is
    // written at all.
    for (int32_t capacity : {13, 12, 0, -1}) {
        SCOPED_TRACE(capacity);
        // A call with null info restarts the listing, so each capacity reads the same first entry.
        ASSERT_EQ(fat_read_dir(&mounted->root, nullptr), fat_ok);
        char16_t name[16];
        // The '#' fill shows exactly which units the call wrote.
        std::fill(std::begin(name), std::end(name), u'#');
        fat_entry_info info;
        info.long_name = name;
        info.long_name_size = capacity;
        ASSERT_EQ(fat_read_dir(&mounted->root, &info), fat_ok);
        if (capacity == 13) {
            EXPECT_EQ(disk_test::utf8(name), "twelve chars");
        } else if (capacity == 12) {
            EXPECT_EQ(name[0], 0);
        } else {
            EXPECT_EQ(name[0], u'#') << "a buffer of no size is never written";
        }
    }
}

// Covers a live label, a label with an extra attribute bit, and a deleted label, plus the . and ..
// entries of a subfolder.
TEST(FatDirectory, DotEntriesAndLabelsAreNeverReturned) {
    fat_image image(geometry_for_clusters(300, 2));
    image.put_root_entry(0, short_entry("MY DISK    ", fat_attribute_volume_label, 0, 0));
    image.put_root_entry(1, short_entry("SUB        ", folder, 5, 0));
    image.put_root_entry(2, short_entry("LABEL2     ", fat_attribute_volume_label | archive, 0, 0));
    image.put_root_entry(3, short_entry("\xE5OLDLBL    ", fat_attribute_volume_label, 0, 0));
    // Cluster 5 is the folder's only cluster, because 0xFFF ends a FAT12 chain.
    image.set_fat(5, 0xFFF);
    image.put_dir_entry(5, 0, short_entry(".          ", folder, 5, 0));
    // A .. entry in a folder directly under the root points at cluster 0.
    image.put_dir_entry(5, 1, short_entry("..         ", folder, 0, 0));
    image.put_dir_entry(5, 2, short_entry("FILE    TXT", archive, 6, 10));
    attached_drives drives({disk_test::memory_disk("dots", image.to_bytes())});
    auto mounted = disk_test::mount(0);
    ASSERT_EQ(mounted->open_result, fat_ok);
    disk_test::walk_result walked = disk_test::walk();
    // Skipping these entries is not a fault, so the walk must report no errors.
    EXPECT_EQ(walked.errors, std::vector<std::string>{});
    ASSERT_EQ(walked.entries.size(), 2u);
    EXPECT_EQ(walked.entries[0].path, "/SUB");
    EXPECT_EQ(walked.entries[1].path, "/SUB/FILE.TXT");
}

// A FAT32 volume (as a sparse file) whose root and sub folders run over several clusters.
class FatChains : public ::testing::Test {
protected:
    // The root's chain 2 -> 10 -> 3 runs out of cluster order, so reading the clusters in disk
    // order would list the wrong entries.
    void SetUp() override {
        image.set_fat(2, 10);
        image.set_fat(10, 3);
        image.set_fat(3, 0x0FFFFFFF);
        for (unsigned i = 0; i < 48; ++i) {
            // Each cluster holds 16 entries: i = 0..15 go to cluster 2, 16..31 to cluster 10, and
            // 32..47 to cluster 3. Example: i = 20 is slot 4 of cluster 10, named FILE120 with
            // first cluster 1020 and size 20.
            uint32_t cluster = i < 16 ? 2 : i < 32 ? 10 : 3;
            std::string name = "FILE" + std::to_string(100 + i) + " TXT";
            image.put_dir_entry(cluster, i % 16, short_entry(name, archive, 1000 + i, i));
        }
    }
    // Writes the image as it stands, so a test must finish editing image before calling mount. The
    // drives and mounted members keep the volume attached after the call returns.
    uint8_t mount() {
        EXPECT_TRUE(image.write_sparse_file(scratch.file("fat32.img")));
        drives = std::make_unique<attached_drives>(std::vector<std::string>{scratch.file("fat32.img")});
        mounted = disk_test::mount(0);
        return mounted->open_result;
    }
    test_support::scratch_dir scratch;
    // 70,000 clusters is above the 65,525-cluster FAT16 limit, so the volume is FAT32.
    fat_image image{geometry_for_clusters(70000)};
    std::unique_ptr<attached_drives> drives;
    std::unique_ptr<disk_test::mounted_volume> mounted;
};

TEST_F(FatChains, RootFollowsItsChainAcrossClusters) {
    ASSERT_EQ(mount(), fat_ok);
    ASSERT_EQ(mounted->volume.fs_type, fat_type_fat32);
    std::vector<walked_entry> listed;
    ASSERT_EQ(disk_test::list_dir(0, listed), fat_ok);
    ASSERT_EQ(listed.size(), 48u);
    for (unsigned i = 0; i < 48; ++i) {
        EXPECT_EQ(listed[i].short_name, "FILE" + std::to_string(100 + i) + ".TXT");
        EXPECT_EQ(listed[i].first_cluster, 1000 + i) << "high half from bytes 20..21 on FAT32";
    }
}

TEST_F(FatChains, BrokenChainsEndTheListingWithTheirResult) {
    // 0x10020 is 65,568: its cluster number needs more than 16 bits and still lies within the
    // 70,000 clusters.
    image.put_dir_entry(2, 0, short_entry("SUB        ", folder, 0x10020, 0));
    for (unsigned i = 0; i < 15; ++i) image.put_dir_entry(0x10020, i, short_entry("ONE     TXT", archive, 0, 0));
    image.put_dir_entry(0x10020, 15, short_entry("LAST    TXT", archive, 0, 0));
    image.set_fat(0x10020, 0);  // cleared, as for a deleted folder
    ASSERT_EQ(mount(), fat_ok);

    fat_dir& dir = mounted->root;
    // Points the root dir object straight at the subfolder's cluster. The null-info call that
    // follows restarts the listing from start_cluster.
    dir.start_cluster = dir.cluster = 0x10020;
    ASSERT_EQ(fat_read_dir(&dir, nullptr), fat_ok);
    fat_entry_info info;
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(fat_read_dir(&dir, &info), fat_ok);
        EXPECT_EQ(disk_test::utf8(info.short_name), "ONE.TXT");
    }
    // The last entry of the cluster comes with the broken chain's result.
    EXPECT_EQ(fat_read_dir(&dir, &info), fat_internal_error);
    EXPECT_EQ(disk_test::utf8(info.short_name), "LAST.TXT");
    // Nothing of the folder lies beyond: no entries read from the clusters that follow on disk.
    EXPECT_EQ(fat_read_dir(&dir, &info), fat_ok);
    EXPECT_EQ(info.short_name[0], 0);

    struct rewind_case {
        uint32_t start;
        uint8_t result;
    };
    // The clusters run from 2 to 70,001. A restart rejects 1 and 70,002, accepts 70,001 (the last
    // cluster), and accepts 0.
    for (const rewind_case& c : {rewind_case{1, fat_internal_error}, rewind_case{70002, fat_internal_error},
                                 rewind_case{70001, fat_ok}, rewind_case{0, fat_ok}}) {
        SCOPED_TRACE(c.start);
        dir.start_cluster = c.start;
        EXPECT_EQ(fat_read_dir(&dir, nullptr), c.result);
    }
}

TEST_F(FatChains, UnreadableFatSectorIsADiskError) {
    ASSERT_EQ(mount(), fat_ok);
    const fat_geometry_s& g = image.geometry();
    // The FAT is only damaged after mounting, so the first chain lookup, for cluster 2's next
    // cluster, hits the bad first FAT sector.
    platform::test::add_bad_range(scratch.file("fat32.img"), uint64_t{g.fat_start()} * 512, 512);
    std::vector<walked_entry> listed;
    EXPECT_EQ(disk_test::list_dir(0, listed), fat_disk_error);
    // Entries read before the failed lookup are kept in listed.
    EXPECT_EQ(listed.size(), 15u);
}

TEST_F(FatChains, LoopingChainEndsAfter65536Entries) {
    // With 2 -> 10 -> 3 -> 2, the chain never ends. The listing stops at 65,536 entries, which is
    // 1,365 laps of 48 entries plus 16 more, and still reports ok.
    image.set_fat(3, 2);  // the root's chain runs back to its start
    ASSERT_EQ(mount(), fat_ok);
    std::vector<walked_entry> listed;
    EXPECT_EQ(disk_test::list_dir(0, listed), fat_ok);
    EXPECT_EQ(listed.size(), 65536u);
}

}  // namespace
