// tarnwell as a user runs it: lists of real images, JSON fields, and refusals of bad input.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace {

// stderr goes to /dev/null, so out holds stdout only; tarnwell_with_stderr leaves stderr
// unredirected.
int tarnwell(const std::string& arguments, std::string* out) {
    return test_support::run_command(std::string(TARNWELL_CLI) + " " + arguments + " 2>/dev/null", out);
}

int tarnwell_with_stderr(const std::string& arguments, std::string* out) {
    return test_support::run_command(std::string(TARNWELL_CLI) + " " + arguments, out);
}

// Text that is not a JSON array yields an empty QJsonArray, so a size check fails instead of
// crashing.
QJsonArray json_array(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
}

}  // namespace

TEST(cli, volumes_and_drives_of_real_images_as_json) {
    TARNWELL_TESTDATA_OR_SKIP(ntfs_index, "ntfs_index.raw.gz");
    TARNWELL_TESTDATA_OR_SKIP(fat16, "fat16.raw.gz");
    std::string out;
    // --disks takes several paths joined by ":".
    ASSERT_EQ(tarnwell("volumes --json --disks '" + ntfs_index + ":" + fat16 + "'", &out), 0);
    auto volumes = json_array(out);
    ASSERT_EQ(volumes.size(), 2);
    // Sorted by mount path: unmounted volumes sort by their device name.
    QJsonObject ntfs = volumes[0].toObject()["file_system"] == "NTFS" ? volumes[0].toObject() : volumes[1].toObject();
    EXPECT_EQ(ntfs["label"].toString(), "Test index");
    EXPECT_EQ(ntfs["partition_number"].toInt(), 1);
    EXPECT_EQ(ntfs["disk_number"].toInt(), 0);
    // 59392 sectors of 512 bytes.
    EXPECT_EQ(ntfs["total_bytes"].toInteger(), 59392 * 512);
    for (const char* key : {"index", "device_name", "volume_name", "label", "file_system", "path", "total_bytes",
                            "free_bytes", "disk_number", "partition_number"})
        EXPECT_TRUE(ntfs.contains(key)) << key;
    // Volume indexes start at 1.
    EXPECT_EQ(volumes[0].toObject()["index"].toInt(), 1);

    ASSERT_EQ(tarnwell("drives --json --disks '" + ntfs_index + "'", &out), 0);
    auto drives = json_array(out);
    ASSERT_EQ(drives.size(), 1);
    auto drive = drives[0].toObject();
    EXPECT_EQ(drive["index"].toInt(), 1);
    // drive_path keeps the Windows drive name while device holds the image's real path.
    EXPECT_EQ(drive["drive_path"].toString(), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(drive["device"].toString().toStdString(), ntfs_index);
    EXPECT_EQ(drive["cylinders"].toInt(), 4);
    // The size is four whole cylinders, matching the cylinder count above.
    EXPECT_EQ(drive["size_bytes"].toInteger(), 4LL * 8225280);
    EXPECT_EQ(drive["bytes_per_sector"].toInt(), 512);
}

TEST(cli, bad_arguments_give_one_line_and_exit_2) {
    test_support::scratch_dir dir;
    // In order: a missing disk, an unknown option, an unknown command, an option without its
    // value, and an option the command does not take.
    const char* cases[] = {"volumes --disks /nonexistent/disk.img", "volumes --bogus", "frobnicate",
                           "drives --disks", "drives --to /tmp"};
    for (const char* arguments : cases) {
        std::string out;
        EXPECT_EQ(tarnwell_with_stderr(arguments, &out), 2) << arguments;
        // Exactly one line, starting with "tarnwell: " (rfind from position 0 matches only at the
        // start).
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << arguments << ": " << out;
        EXPECT_EQ(out.rfind("tarnwell: ", 0), 0u) << out;
    }
}

// A FIFO once hung every command; a folder showed as a 0 B drive.
TEST(cli, what_is_no_disk_is_refused_with_its_reason) {
    test_support::scratch_dir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), empty = dir.file("empty.img");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(test_support::write_file(empty, {}));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, "a FIFO is not a disk"}, {folder, "a folder is not a disk"}, {empty, "the file is empty"},
        {"/dev/null", "a character device is not a disk"}};
    for (const auto& [path, reason] : cases) {
        for (const char* command : {"drives", "volumes", "scan 1"}) {
            SCOPED_TRACE(std::string(command) + " " + path);
            std::string out;
            EXPECT_EQ(test_support::run_command("timeout 20 " + std::string(TARNWELL_CLI) + " " + command +
                                                    " --disks '" + path + "' 2>&1 >/dev/null",
                                                &out),
                      2);
            EXPECT_NE(out.find("cannot use disk '" + path + "': " + reason), std::string::npos) << out;
        }
    }
    // A disk the user names must serve, even when a good one follows it: a usage error, where
    // the machine's own disks that cannot be opened are only named and left out.
    const std::string good = dir.file("good.img");
    // 1 MiB of zeros, a disk with nothing on it that still opens.
    ASSERT_TRUE(test_support::write_file(good, std::vector<uint8_t>(1 << 20)));
    for (const char* command : {"drives", "volumes", "scan 1"}) {
        SCOPED_TRACE(command);
        std::string out;
        // The FIFO comes first, so the refusal must happen even though a usable disk follows it.
        EXPECT_EQ(test_support::run_command("timeout 20 " + std::string(TARNWELL_CLI) + " " + command + " --disks '" +
                                                fifo + ":" + good + "' 2>&1 >/dev/null",
                                            &out),
                  2);
        EXPECT_NE(out.find("cannot use disk '" + fifo + "': a FIFO is not a disk"), std::string::npos) << out;
    }
}
