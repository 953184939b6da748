// What may serve as a disk, and the names of the volumes on cloned or cut-short disks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/device.h"
#include "platform/disks.h"
#include "platform/test_seam.h"
#include "platform/volumes.h"
#include "tests/support/test_support.h"

namespace {

// Each test changes the disk list through two seams. TearDown puts both back (no override list, no
// given paths) so the next test sees the platform's own disks, even when an assertion ended the
// body early.
struct disk_list_test : ::testing::Test {
    void TearDown() override {
        platform::test::set_disk_list(std::nullopt);
        platform::set_disk_paths({});
    }
};

// A 16 MiB MBR disk with two partitions.
std::string make_table_disk(const test_support::scratch_dir& dir, const std::string& name) {
    // The MBR table below puts partition one at sectors 2048 to 10239 and partition two at 10240
    // to 30239. Partition two ends at 15,482,880 bytes, inside the 16 MiB (32,768-sector) sparse
    // file. The fixed label-id goes onto every copy made with cp.
    const std::string image = dir.file(name);
    EXPECT_TRUE(test_support::make_sparse_file(image, 16 << 20));
    EXPECT_EQ(test_support::run_command("printf 'label: dos\\nlabel-id: 0x1234abcd\\nstart=2048, size=8192, type=83\\n"
                                        "start=10240, size=20000, type=83\\n' | sfdisk -q '" + image + "'"),
              0);
    return image;
}

}  // namespace

TEST_F(disk_list_test, only_block_devices_and_files_with_content_are_disks) {
    test_support::scratch_dir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), empty = dir.file("empty.img");
    const std::string image = dir.file("disk.img");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(test_support::write_file(empty, {}));
    ASSERT_TRUE(test_support::make_sparse_file(image, 1 << 20));
    struct path_case_s {
        std::string path;
        const char* reason;  // a word of the reason, "" for a usable disk
    };
    const std::vector<path_case_s> cases = {
        {fifo, "FIFO"}, {folder, "folder"}, {empty, "empty"}, {"/dev/null", "character device"},
        {dir.file("missing.img"), "No such file"}, {image, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string reason = platform::disk_path_problem(c.path);
        // A reason with no characters marks the one usable image. It must report no problem, and
        // the open and volume checks below are skipped for it.
        if (!*c.reason) {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // Opening it as a drive fails at once instead of waiting for a writer or showing 0 bytes.
        platform::test::set_disk_list(std::vector<std::string>{c.path});
        // The empty file is left out of the open check; for it only the empty volume list is
        // required.
        if (c.path != empty) EXPECT_EQ(platform::device_open("\\\\.\\PhysicalDrive0", platform::access_read), nullptr);
        EXPECT_TRUE(platform::find_volumes().empty());
    }
    platform::test::set_disk_list(std::nullopt);
    // With the override cleared, the given paths become the list. The FIFO must be the only
    // problem reported, while the 1 MiB image passes.
    platform::set_disk_paths({fifo, image});
    EXPECT_TRUE(platform::disk_list_given());
    const auto problems = platform::disk_list_problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path, fifo);
}

TEST_F(disk_list_test, cloned_disks_give_each_volume_its_own_name) {
    if (!test_support::have_tool("sfdisk")) GTEST_SKIP() << "sfdisk absent";
    test_support::scratch_dir dir;
    const std::string original = make_table_disk(dir, "original.img");
    const std::string clone = dir.file("clone.img");
    ASSERT_EQ(test_support::run_command("cp --sparse=always '" + original + "' '" + clone + "'"), 0);

    platform::set_disk_paths({original});
    ASSERT_EQ(platform::find_volumes().size(), 2u);
    // With one disk alone, its first volume's name is unique.
    const std::string alone = platform::volume_snapshot()[0].volume_name;
    EXPECT_FALSE(platform::volume_name_is_ambiguous(alone));

    // The clone has the same table byte for byte, so its two volumes match the original's. All
    // four must still get distinct names, and each must open the image it lies on.
    platform::set_disk_paths({original, clone});
    const auto names = platform::find_volumes();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u);
    for (const auto& volume : platform::volume_snapshot()) {
        SCOPED_TRACE(volume.volume_name);
        auto device = platform::device_open(volume.volume_name, platform::access_read);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(platform::device_backing_path(device), volume.disk_path);
        EXPECT_FALSE(platform::volume_name_is_ambiguous(volume.volume_name));
    }
    // The name both volumes had stands for two now: it opens neither.
    EXPECT_TRUE(platform::volume_name_is_ambiguous(alone));
    platform::volume_info_s found;
    EXPECT_FALSE(platform::find_volume(alone, found));
}

TEST_F(disk_list_test, a_partition_cut_short_is_listed_with_what_is_missing) {
    if (!test_support::have_tool("sfdisk")) GTEST_SKIP() << "sfdisk absent";
    test_support::scratch_dir dir;
    const std::string image = make_table_disk(dir, "cut.img");
    // Cutting the file at sector 20,000 keeps partition one (ending at 10,240) whole. Partition
    // two keeps 20,000 - 10,240 = 9,760 sectors and lacks 30,240 - 20,000 = 10,240 sectors, the
    // figures checked below.
    ASSERT_EQ(::truncate(image.c_str(), 20'000 * 512), 0);  // the second partition loses its end
    platform::set_disk_paths({image});
    // find_volumes runs before volume_snapshot, as in the test above, though its result is unused
    // here.
    platform::find_volumes();
    const auto volumes = platform::volume_snapshot();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].missing_bytes, 0u);
    EXPECT_EQ(volumes[1].size, (20'000u - 10'240u) * 512);
    EXPECT_EQ(volumes[1].missing_bytes, (10'240u + 20'000u - 20'000u) * 512);
}
