// tarnwell scan and recover on FAT volumes: the listing, byte-exact files, safe and unique
// names, and the refusals.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/fixtures/fat_image_builder.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

using test_support::byte_pattern;

namespace {

// Only the command path is prefixed; callers choose where stderr goes.
int tarnwell(const std::string& arguments, std::string* out) {
    return test_support::run_command(std::string(TARNWELL_CLI) + " " + arguments, out);
}

}  // namespace

TEST(cli_recover, scan_lists_and_recover_writes_the_deleted_files_exactly) {
    // The volume is built by mkfs.fat and mtools, which may be absent.
    if (!test_support::have_fat_tools()) GTEST_SKIP() << "mkfs.fat or mtools absent";
    test_support::scratch_dir dir;
    const std::string image = dir.file("card.img");
    std::vector<test_support::mtools_file_s> files{{"/photo.jpg", byte_pattern(70000, 1)},
                                                   {"/Docs/letter.txt", byte_pattern(4000, 2)},
                                                   {"/Docs/kept.txt", byte_pattern(300, 3)}};
    std::string error;
    // The second list names the files removed after being written, so photo.jpg and letter.txt are
    // the deleted pair, and kept.txt stays live and is not a recovery candidate.
    ASSERT_TRUE(test_support::make_mtools_volume(image, 16384, 16, 4, files, {"/photo.jpg", "/Docs/letter.txt"}, {},
                                                 error))
        << error;
    const std::string hash = test_support::sha256_file(image);

    std::string out;
    // stderr goes to /dev/null so that only the JSON document reaches the parser.
    ASSERT_EQ(tarnwell("scan 1 --json --disks '" + image + "' 2>/dev/null", &out), 0) << out;
    auto result = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ(result["engine"].toString(), "fat");
    EXPECT_EQ(result["stop_code"].toInt(), 0);
    auto folders = result["folders"].toArray();
    // The root and Docs, each holding one deleted file; the live kept.txt does not appear.
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].toObject()["path"].toString(), "/");
    ASSERT_EQ(folders[0].toObject()["files"].toArray().size(), 1);
    EXPECT_EQ(folders[0].toObject()["files"].toArray()[0].toObject()["size"].toInt(), 70000);
    // Compared in upper case because the folder's short name and long name may differ in case.
    EXPECT_EQ(folders[1].toObject()["path"].toString().toUpper(), "/DOCS");

    const std::string target = dir.file("out");
    ASSERT_EQ(tarnwell("recover 1 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 0) << out;
    // 74000 is 70000 bytes of the photo plus 4000 of the letter.
    EXPECT_NE(out.find("2 files written, 0 failed, 74000 bytes"), std::string::npos) << out;
    std::string listing;
    test_support::run_command("cd '" + target + "' && find . -type f | sort", &listing);
    std::vector<std::string> paths;
    // Splits find's output at each newline; the +2 skips the leading "./" of each path.
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        paths.push_back(listing.substr(start + 2, end - start - 2));
    ASSERT_EQ(paths.size(), 2u) << listing;
    for (const auto& path : paths) {
        auto data = test_support::read_file(target + "/" + path);
        // Either content is accepted for either path, since the recovered names need not be the
        // original ones (the deleted mark loses the first character).
        EXPECT_TRUE(data == files[0].content || data == files[1].content) << path;
    }
    // Scanning and recovering left the image byte for byte the same.
    EXPECT_EQ(test_support::sha256_file(image), hash);
}

TEST(cli_recover, names_from_the_disk_cannot_leave_the_target_or_overwrite_each_other) {
    using namespace fat_fixture;
    fat_image volume(geometry_for_clusters(5000));
    auto deleted = [](dir_entry e) {
        e[0] = 0xE5;
        return e;
    };
    // Short names holding "/" and two deleted files of one name (the deleted mark hides "A").
    volume.put_root_entry(0, deleted(short_entry("X/../..TXT", 0x20, 100, 5)));
    // Two entries with one name but different clusters (110, 120) and sizes (6, 7 bytes); the
    // second written takes the " (2)" suffix.
    volume.put_root_entry(1, deleted(short_entry("ATWIN   TXT", 0x20, 110, 6)));
    volume.put_root_entry(2, deleted(short_entry("ATWIN   TXT", 0x20, 120, 7)));
    volume.put_data(100, {'a', 'b', 'c', 'd', 'e'});
    volume.put_data(110, {1, 2, 3, 4, 5, 6});
    volume.put_data(120, {1, 2, 3, 4, 5, 6, 7});
    test_support::scratch_dir dir;
    const std::string image = dir.file("crafted.img");
    ASSERT_TRUE(volume.write_sparse_file(image));

    const std::string target = dir.file("out");
    std::string out;
    ASSERT_EQ(tarnwell("recover 1 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 0) << out;
    std::string listing;
    test_support::run_command("cd '" + dir.path() + "' && find . | sort", &listing);
    EXPECT_NE(listing.find("./out/#TWIN.TXT\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("./out/#TWIN (2).TXT\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("./out/#_.._..T.XT\n"), std::string::npos) << listing;
    // A file that escaped out, or any extra folder, would raise this count.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;  // . crafted.img out + 3 files

    // Only the rows asked for.
    const std::string one = dir.file("one");
    // Only the 7-byte twin at cluster 120; alone in its folder, it takes the plain name with no
    // suffix.
    ASSERT_EQ(tarnwell("recover 1 --id 120 --to '" + one + "' --disks '" + image + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(test_support::read_file(one + "/#TWIN.TXT"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(cli_recover, volumes_that_cannot_be_scanned_exit_1_with_the_reason) {
    // Each macro skips the test when its archive of test data is absent.
    TARNWELL_TESTDATA_OR_SKIP(no_fs, "mbr-win-512.raw.tgz");
    TARNWELL_TESTDATA_OR_SKIP(fat_4k, "fat_unusual_cluster.raw.gz");
    std::string out;
    // A partitioned disk with no file system tarnwell knows: status 1, with a hint toward --deep.
    EXPECT_EQ(tarnwell("scan 1 --disks '" + no_fs + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("not a FAT, exFAT or NTFS volume; try --deep"), std::string::npos) << out;
    EXPECT_EQ(tarnwell("scan 1 --disks '" + fat_4k + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("cannot mount"), std::string::npos) << out;
    // Volume 99 does not exist, so this is a usage error, status 2, not a failed scan.
    EXPECT_EQ(tarnwell("scan 99 --disks '" + fat_4k + "' 2>&1", &out), 2);
    EXPECT_EQ(tarnwell("recover 1 --disks '" + fat_4k + "' 2>&1", &out), 2);  // no --to
}
