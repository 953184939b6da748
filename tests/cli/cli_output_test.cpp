// What tarnwell writes, and what it says: nothing in the target folder or outside it is written
// over, disks being read are never targets, failures and crafted names are told truthfully.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/fat_image_builder.h"
#include "tests/support/test_support.h"

using namespace fat_fixture;
using test_support::read_file;

namespace {

// The arguments are pasted into a shell command line as they are, so callers single-quote each
// path and add their own redirections such as 2>&1; the status returned is whatever run_command
// reports for the whole line.
int tarnwell(const std::string& arguments, std::string* out) {
    // A FIFO in the way once hung the run: the time limit turns a hang into a failure.
    return test_support::run_command("timeout 60 " + std::string(TARNWELL_CLI) + " " + arguments, out);
}

// Encodes a 40 by 16 image of one colour as PNG bytes in memory through a QBuffer, with no file on
// disk; these bytes are what the deleted file on the card holds and what a recover must write back
// byte for byte.
std::vector<uint8_t> png() {
    QImage image(40, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 90, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(data.begin(), data.end());
}

// lstat does not follow links and opens nothing, so a dangling symbolic link or a FIFO still
// counts as present.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Overwrites the first name byte with 0xE5, the FAT mark for a deleted entry; the entry is taken
// by value, so the caller's copy keeps its original first byte.
dir_entry deleted(dir_entry e) {
    e[0] = 0xE5;
    return e;
}

// A FAT16 volume whose root holds one deleted file, "#TWIN.TXT", that is a PNG picture (so a
// deep scan finds it too).
std::string make_card(const test_support::scratch_dir& dir, const std::vector<uint8_t>& content) {
    // The deleted mark replaces the "A" of "ATWIN", which is why the listing and the recovered
    // file use "#TWIN.TXT"; the data starts at cluster 100 and the size field is the PNG length.
    fat_image volume(geometry_for_clusters(5000));
    volume.put_root_entry(0, deleted(short_entry("ATWIN   TXT", 0x20, 100, static_cast<uint32_t>(content.size()))));
    volume.put_data(100, content);
    const std::string image = dir.file("card.img");
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
    // returns void.
    EXPECT_TRUE(volume.write_sparse_file(image));
    return image;
}

// The kinds of thing that may already stand at an output path before tarnwell writes there.
enum class occupant { file, hard_link, fifo, symbolic_link, the_image };

const char* name_of(occupant kind) {
    switch (kind) {
    case occupant::file: return "existing file";
    case occupant::hard_link: return "hard link to a file outside";
    case occupant::fifo: return "FIFO";
    case occupant::symbolic_link: return "symbolic link to a file outside";
    case occupant::the_image: return "the image being read";
    }
    return "";
}

// Puts the occupant at path; the_image is a hard link to the image (same device and inode).
void place(occupant kind, const std::string& path, const std::string& outside, const std::string& image) {
    // A failed ASSERT here returns only from this helper; the failure is recorded and the calling
    // loop carries on.
    switch (kind) {
    case occupant::file: ASSERT_TRUE(test_support::write_file(path, {'m', 'i', 'n', 'e'})); break;
    case occupant::hard_link: ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0); break;
    case occupant::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case occupant::symbolic_link: ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); break;
    // A hard link shares the image's inode, so anything written through this path would land in
    // the disk being read.
    case occupant::the_image: ASSERT_EQ(::link(image.c_str(), path.c_str()), 0); break;
    }
}

// lstat reports a symbolic link as "link" instead of hashing its target, and a FIFO is never
// opened, since opening one blocks; a plain file or hard link yields its 64-character SHA-256 hex,
// so comparing before and after shows whether the occupant was changed or replaced.
std::string fingerprint(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISFIFO(info.st_mode)) return "fifo";
    if (S_ISLNK(info.st_mode)) return "link";
    return test_support::sha256_file(path);
}

}  // namespace

TEST(cli_output, what_stands_in_the_target_is_never_written_over) {
    const auto content = png();
    for (occupant kind : {occupant::file, occupant::hard_link, occupant::fifo, occupant::symbolic_link,
                          occupant::the_image}) {
        // Each kind gets its own scratch folder and card, so nothing one kind leaves behind
        // affects the next.
        SCOPED_TRACE(name_of(kind));
        test_support::scratch_dir dir;
        const std::string image = make_card(dir, content);
        const std::string outside = dir.file("outside.txt");
        ASSERT_TRUE(test_support::write_file(outside, {'o', 'u', 't'}));
        // Taken before any run, so the check at the end shows that neither recover nor scan wrote
        // into the disk.
        const std::string image_hash = test_support::sha256_file(image);

        // recover: the name taken in --to is kept, the recovered file takes the next free name;
        // a --to that holds the image being read is refused.
        std::string target = dir.file("to");
        ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        place(kind, target + "/#TWIN.TXT", outside, image);
        // For the_image, --to becomes the scratch folder that itself holds card.img; nothing
        // stands at its "#TWIN.TXT", so before is "missing", and the check after the run shows
        // that no file appeared there.
        if (kind == occupant::the_image) target = dir.path();
        const std::string before = fingerprint(target + "/#TWIN.TXT");
        std::string out;
        int status = tarnwell("recover 1 --to '" + target + "' --disks '" + image + "' 2>&1", &out);
        if (kind == occupant::the_image) {
            EXPECT_EQ(status, 2) << out;
            EXPECT_NE(out.find("a disk being read"), std::string::npos) << out;
            EXPECT_FALSE(exists(target + "/#TWIN.TXT"));
        } else {
            EXPECT_EQ(status, 0) << out;
            // "#TWIN.TXT" is taken, so the recovered copy gets " (2)" before its extension.
            EXPECT_EQ(read_file(target + "/#TWIN (2).TXT"), content);
        }
        // Holds for every kind: the occupant is byte-for-byte and type-for-type what it was, or
        // still missing.
        EXPECT_EQ(fingerprint(target + "/#TWIN.TXT"), before);

        // --save: refused without --force; with --force a plain file is replaced whole, the
        // others (a link, a FIFO, a disk being read) never.
        const std::string save = dir.file("scan.sav");
        place(kind, save, outside, image);
        const std::string save_before = fingerprint(save);
        // Without --force, any existing path at --save is refused with status 2, even a plain
        // file.
        status = tarnwell("scan 1 --deep --save '" + save + "' --disks '" + image + "' 2>&1", &out);
        EXPECT_EQ(status, 2) << out;
        EXPECT_EQ(fingerprint(save), save_before);
        status = tarnwell("scan 1 --deep --force --save '" + save + "' --disks '" + image + "' 2>&1", &out);
        if (kind == occupant::the_image) {
            EXPECT_EQ(status, 2) << out;
            EXPECT_EQ(fingerprint(save), save_before);
        } else {
            EXPECT_EQ(status, 0) << out;
            // Only a SHA-256 hex string is 64 characters long; "missing", "fifo" and "link" are
            // shorter, so this proves a regular file now stands at the save path.
            ASSERT_EQ(fingerprint(save).size(), 64u) << "a scan file now stands there";
            // For a hard link this differs because the link was replaced by a new file, not
            // written through; the unchanged outside file checked below confirms it.
            EXPECT_NE(fingerprint(save), save_before);
        }
        // Neither the hard link nor the symbolic link carried a write to the file outside the
        // target.
        EXPECT_EQ(read_file(outside), (std::vector<uint8_t>{'o', 'u', 't'}));
        EXPECT_EQ(test_support::sha256_file(image), image_hash);
    }
}

TEST(cli_output, arguments_about_writing_are_checked_before_the_scan) {
    test_support::scratch_dir dir;
    const std::string image = make_card(dir, png());
    std::string out;
    // An empty --to or --save is a usage error, status 2, found before any scan.
    EXPECT_EQ(tarnwell("recover 1 --to '' --disks '" + image + "' 2>&1", &out), 2) << out;
    EXPECT_EQ(tarnwell("scan 1 --deep --save '' --disks '" + image + "' 2>&1", &out), 2) << out;

    // --id: both spellings, and an id that no row has is named.
    const std::string target = dir.file("ids");
    // --id takes space-separated values; because no row has 111, the whole run is refused and
    // nothing is written, not even the file with id 100, which exists.
    EXPECT_EQ(tarnwell("recover 1 --id 100 111 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 2);
    EXPECT_NE(out.find("no file has id 111"), std::string::npos) << out;
    EXPECT_FALSE(exists(target + "/#TWIN.TXT"));
    // The comma spelling: the duplicate 100 names the same row, whose id matches its first
    // cluster, 100; it is written once and the run succeeds.
    EXPECT_EQ(tarnwell("recover 1 --id 100,100 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 0)
        << out;
    EXPECT_TRUE(exists(target + "/#TWIN.TXT"));

    if (::geteuid() != 0) {  // root writes anywhere
        const std::string locked = dir.file("locked");
        ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
        // A folder that cannot be written to is a failure, status 1, not a usage error; since
        // "Scanning" is absent, the check on where to write came before the scan began.
        EXPECT_EQ(tarnwell("recover 1 --to '" + locked + "' --disks '" + image + "' 2>&1", &out), 1);
        EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
        EXPECT_EQ(out.find("Scanning"), std::string::npos) << out;
    }
}

TEST(cli_output, a_root_folder_that_cannot_be_read_is_a_failed_scan) {
    struct case_s {
        const char* name;
        fat_geometry_s geometry;
        uint64_t cut_at;  // bytes kept of the image, 0 for all
    };
    fat_geometry_s fat32 = geometry_for_clusters(70000);
    // A FAT32 volume whose root folder starts at a cluster number the volume does not have.
    fat32.root_cluster = 0x0FFFFF0;  // beyond the last cluster
    fat_geometry_s fat16 = geometry_for_clusters(5000);
    const case_s cases[] = {
        {"FAT32 root cluster out of range", fat32, 0},
        {"FAT16 cut short inside its root folder", fat16, uint64_t{fat16.root_start()} * 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::scratch_dir dir;
        fat_image volume(c.geometry);
        const std::string image = dir.file("damaged.img");
        ASSERT_TRUE(volume.write_sparse_file(image));
        // A cut_at of 0 leaves the image whole.
        if (c.cut_at) {
            ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(c.cut_at)), 0);
        }
        std::string out;
        EXPECT_EQ(tarnwell("scan 1 --disks '" + image + "' 2>&1", &out), 1) << out;
        // An unreadable root folder must not pass as an empty success: no "0 files found", status
        // 1, and a message naming the root folder.
        EXPECT_EQ(out.find("0 files found"), std::string::npos) << out;
        EXPECT_NE(out.find("root folder"), std::string::npos) << out;
    }
}

TEST(cli_output, names_from_the_disk_cannot_forge_output_or_folders) {
    fat_image volume(geometry_for_clusters(5000));
    // The next free slot in the root folder, shared by reference with the lambda so the entries
    // follow one another.
    unsigned at = 0;
    // A live folder with a long name; it holds one deleted file.
    auto folder = [&](const std::u16string& long_name, const std::string& short_name, uint32_t cluster,
                      const std::string& file, std::vector<uint8_t> content) {
        // Long-name entries go before their short entry and carry its checksum, which is how a
        // reader ties them to that entry.
        for (auto entry : long_name_entries(long_name, short_name_checksum(short_name))) volume.put_root_entry(at++, entry);
        // 0x10 is the FAT directory attribute, and a folder entry has size 0; the folder's own
        // entries live at cluster.
        volume.put_root_entry(at++, short_entry(short_name, 0x10, cluster, 0));
        // The deleted file fills slot 0 of the folder, and its data sits 10 clusters on: "up" at
        // 200 keeps its data at 210, "evil" at 300 at 310, and neither collides with the root file
        // at 230.
        volume.put_dir_entry(cluster, 0, deleted(short_entry(file, 0x20, cluster + 10, static_cast<uint32_t>(content.size()))));
        volume.put_data(cluster + 10, content);
    };
    folder(u"../../up", "UP         ", 200, "AINSIDE TXT", {'i', 'n', 's'});
    // The escape byte would recolour a terminal, and the newline would start a fake row in the
    // listing.
    folder(u"evil\x1b[31m\nforged row", "EVIL       ", 300, "AX      TXT", {'e', 'v'});
    // A short name with a zero byte inside.
    volume.put_root_entry(at++, deleted(short_entry(std::string("AB\0C    TXT", 11), 0x20, 230, 2)));
    volume.put_data(230, {'n', 'u'});
    test_support::scratch_dir dir;
    const std::string image = dir.file("names.img");
    ASSERT_TRUE(volume.write_sparse_file(image));

    std::string out;
    // stderr is discarded, so only the listing on stdout is checked.
    ASSERT_EQ(tarnwell("scan 1 --disks '" + image + "' 2>/dev/null", &out), 0) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // Control bytes are shown as \x escapes (the newline as \x0a), so the row ends only at the
    // real newline.
    EXPECT_NE(out.find("/evil\\x1b[31m\\x0aforged row\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nforged row"), std::string::npos) << out;
    // The zero byte comes out as "_", after the "#" that stands for the deleted first character.
    EXPECT_NE(out.find("#B_C.TXT"), std::string::npos) << out;

    // A target two levels below folders that do not yet exist; recover creates the chain.
    const std::string target = dir.file("deep/er/out");
    ASSERT_EQ(tarnwell("recover 1 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 0) << out;
    // Each "/" in the long name becomes "_", so "../../up" turns into the single harmless
    // component ".._.._up".
    EXPECT_EQ(read_file(target + "/.._.._up/#INSIDE.TXT"), (std::vector<uint8_t>{'i', 'n', 's'}));
    EXPECT_EQ(read_file(target + "/#B_C.TXT"), (std::vector<uint8_t>{'n', 'u'}));
    std::string listing;
    // Lists the whole scratch tree, so an "up" folder would be seen at any level a "../.." could
    // reach, starting from out.
    test_support::run_command("cd '" + dir.path() + "' && find . | sort", &listing);
    EXPECT_EQ(listing.find("./up"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("./deep/up"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("./deep/er/up"), std::string::npos) << listing;
}
