// tarnwell scan and recover on an exFAT volume: the engine chosen, the folders and names
// listed, the files written byte-exact, and a damaged boot region refused with its reason.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/fixtures/exfat_builder.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

using test_support::byte_pattern;

namespace {

// Runs the CLI built at TARNWELL_CLI with the given arguments, returning its exit status and
// filling `out`; callers append their own redirections, so `2>&1` keeps error text in `out` and
// `2>/dev/null` leaves only the JSON.
int tarnwell(const std::string& arguments, std::string* out) {
    return test_support::run_command(std::string(TARNWELL_CLI) + " " + arguments, out);
}

}  // namespace

TEST(cli_exfat, scan_lists_and_recover_writes_the_deleted_files_in_their_folders) {
    exfat_fixture::exfat_builder_c builder;
    exfat_fixture::entry_options_s deleted;
    deleted.deleted = true;
    // Root plus this folder make the two folders the scan must list, root first, so `/DCIM` is
    // expected at index 1.
    const int dcim = builder.add_folder(exfat_fixture::exfat_builder_c::root, "DCIM");
    builder.add_file(dcim, "Été à Paris.jpg", byte_pattern(70000, 1), deleted);
    // Left undeleted, so the first file listed under `/DCIM` is expected to be the deleted one.
    builder.add_file(dcim, "kept.jpg", byte_pattern(300, 2));
    builder.add_file(exfat_fixture::exfat_builder_c::root, "notes.txt", byte_pattern(4000, 3), deleted);
    test_support::scratch_dir dir;
    const std::string image = dir.file("card.img");
    ASSERT_TRUE(builder.write_image(image)) << builder.error();

    std::string out;
    ASSERT_EQ(tarnwell("volumes --disks '" + image + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("exFAT"), std::string::npos) << out;
    // Volume 1 is the image just listed by `volumes`; error output is dropped so `out` parses as
    // JSON.
    ASSERT_EQ(tarnwell("scan 1 --json --disks '" + image + "' 2>/dev/null", &out), 0) << out;
    auto result = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ(result["engine"].toString(), "exfat");
    auto folders = result["folders"].toArray();
    ASSERT_EQ(folders.size(), 2) << out;
    EXPECT_EQ(folders[1].toObject()["path"].toString(), "/DCIM");
    EXPECT_EQ(folders[1].toObject()["files"].toArray()[0].toObject()["name"].toString(), "Été à Paris.jpg");

    const std::string target = dir.file("out");
    ASSERT_EQ(tarnwell("recover 1 --to '" + target + "' --disks '" + image + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(test_support::read_file(target + "/DCIM/Été à Paris.jpg"), byte_pattern(70000, 1));
    EXPECT_EQ(test_support::read_file(target + "/notes.txt"), byte_pattern(4000, 3));

    // Both boot regions damaged: a clear refusal.
    std::vector<uint8_t> bytes = test_support::read_file(image);
    // Byte 600 lies in sector 1 of the main boot region and 12 * 512 + 600 in the same sector of
    // its backup, which starts at sector 12; both sectors fall under the exFAT boot checksum.
    bytes[600] ^= 1;
    bytes[12 * 512 + 600] ^= 1;
    ASSERT_TRUE(test_support::write_file(image, bytes));
    EXPECT_EQ(tarnwell("scan 1 --disks '" + image + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("boot checksum does not match"), std::string::npos) << out;
}
