// The volume list over real disk images made by Windows and Linux.
#include <gtest/gtest.h>

#include "devices/volume_list.h"
#include "platform/test_seam.h"
#include "tests/support/test_support.h"

namespace {

struct volume_list_test : ::testing::Test {
    // Each test replaces the disk list through the seam; restoring it here still happens when an
    // assertion ends a test early.
    void TearDown() override { platform::test::set_disk_list(std::nullopt); }

    // Looks a volume up by disk index and partition number. The heading record is passed over by
    // its empty device name. The returned pointer points into the list that volume_list() returns.
    static const volume_item_s* find(int disk, int partition) {
        for (const auto& volume : volume_list())
            if (!volume.device_name.isEmpty() && volume.disk_number == disk && volume.partition_number == partition)
                return &volume;
        return nullptr;
    }
};

}  // namespace

TEST_F(volume_list_test, real_images_give_their_partitions_file_systems_and_labels) {
    // Each missing test-data archive skips the whole test.
    TARNWELL_TESTDATA_OR_SKIP(mbr, "mbr-win-512.raw.tgz");
    TARNWELL_TESTDATA_OR_SKIP(ntfs_index, "ntfs_index.raw.gz");
    TARNWELL_TESTDATA_OR_SKIP(vss, "vss_1_vol.tar.gz");
    TARNWELL_TESTDATA_OR_SKIP(fat16, "fat16.raw.gz");
    // Disk numbers follow this order: 0 is the MBR image, 1 the NTFS image, 2 the GPT image and 3
    // the FAT16 image, as the find calls below expect.
    platform::test::set_disk_list(std::vector<std::string>{mbr, ntfs_index, vss, fat16});
    enumerate_volumes();

    const auto& list = volume_list();
    ASSERT_GE(list.size(), 1);
    EXPECT_TRUE(list[0].device_name.isEmpty());  // heading record

    // Three primaries and four logical partitions, typed FAT16 but holding no file system.
    for (int partition : {1, 2, 3, 5, 6, 7, 8}) {
        // A partition whose content is no file system still appears, with an empty file system and
        // zero total bytes.
        const auto* volume = find(0, partition);
        ASSERT_NE(volume, nullptr) << partition;
        EXPECT_TRUE(volume->file_system.isEmpty());
        EXPECT_EQ(volume->total_bytes, 0u);
    }
    // Partition 4 is the extended container and is left out, so the logical partitions go on at 5.
    EXPECT_EQ(find(0, 4), nullptr);  // the extended container is no volume

    const auto* ntfs = find(1, 1);
    ASSERT_NE(ntfs, nullptr);
    EXPECT_EQ(ntfs->file_system, "NTFS");
    EXPECT_EQ(ntfs->label, "Test index");
    // A partition's device name is the image path, then "#" and the partition number.
    EXPECT_EQ(ntfs->device_name, QString::fromStdString(ntfs_index) + "#1");
    // 59392 sectors of 512 bytes, which is 30408704 bytes.
    EXPECT_EQ(ntfs->total_bytes, 59392u * 512u);

    const auto* gpt_data = find(2, 2);
    ASSERT_NE(gpt_data, nullptr);
    EXPECT_EQ(gpt_data->file_system, "NTFS");
    ASSERT_NE(find(2, 1), nullptr);  // the reserved partition, no file system

    // Partition number 0 marks a volume that fills a disk with no partition table.
    const auto* whole = find(3, 0);  // a volume without a partition table
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->file_system, "FAT");
    EXPECT_EQ(whole->total_bytes, 12u << 20);
    // 12 records: the heading, seven MBR partitions, one NTFS volume, two GPT partitions and one
    // whole-disk FAT volume.
    EXPECT_EQ(list.size(), 1 + 7 + 1 + 2 + 1);
}

// Enumerating twice must give the same names in the same order. After the heading, every name must
// be distinct, have the volume-GUID path form, and map back to a disk location.
TEST_F(volume_list_test, guid_paths_are_stable_and_distinct) {
    TARNWELL_TESTDATA_OR_SKIP(mbr, "mbr-win-512.raw.tgz");
    TARNWELL_TESTDATA_OR_SKIP(vss, "vss_1_vol.tar.gz");
    platform::test::set_disk_list(std::vector<std::string>{mbr, vss});
    enumerate_volumes();
    QStringList first;
    for (const auto& volume : volume_list()) first << volume.volume_name;
    enumerate_volumes();
    QStringList second;
    for (const auto& volume : volume_list()) second << volume.volume_name;
    EXPECT_EQ(first, second);
    // The heading record is dropped before the duplicate check.
    first.removeFirst();
    EXPECT_EQ(first.removeDuplicates(), 0);
    for (const auto& name : first) {
        EXPECT_TRUE(name.startsWith("\\\\?\\Volume{") && name.endsWith("}\\")) << name.toStdString();
        int32_t partition = -1, disk = -1;
        EXPECT_TRUE(query_disk_location(name, partition, disk));
    }
    // The GPT partition keeps the unique GUID written in its entry (the second, at LBA 2).
    const auto* data = find(1, 2);
    // GPT entries start at LBA 2, which is byte 1024 with 512-byte sectors. The second entry is
    // 128 bytes further on, and its unique GUID starts 16 bytes into the entry.
    ASSERT_NE(data, nullptr);
    auto bytes = test_support::read_file_range(vss, 1024 + 128 + 16, 16);
    ASSERT_EQ(bytes.size(), 16u);
    auto hex = [&](std::initializer_list<int> order) {
        QString text;
        for (int i : order) text += QString::asprintf("%02x", bytes[static_cast<size_t>(i)]);
        return text;
    };
    // The first three GUID fields are stored little-endian, so their bytes are reversed. The last
    // two fields are written out as stored.
    QString guid = hex({3, 2, 1, 0}) + "-" + hex({5, 4}) + "-" + hex({7, 6}) + "-" + hex({8, 9}) + "-" +
                   hex({10, 11, 12, 13, 14, 15});
    EXPECT_EQ(data->volume_name, "\\\\?\\Volume{" + guid + "}\\");
}

// With no disk there is no heading either: the list is empty, not one record long.
TEST_F(volume_list_test, no_volume_at_all_gives_an_empty_list_without_heading) {
    platform::test::set_disk_list(std::vector<std::string>{});
    enumerate_volumes();
    EXPECT_TRUE(volume_list().isEmpty());
}

TEST_F(volume_list_test, volumes_come_in_disk_and_partition_order) {
    if (!test_support::have_tool("sfdisk")) GTEST_SKIP() << "sfdisk absent";
    test_support::scratch_dir dir;
    // Three primaries and eight logical partitions (5 to 12), and a disk without a table.
    const std::string many = dir.file("many.img"), plain = dir.file("plain.img");
    ASSERT_TRUE(test_support::make_sparse_file(many, 64 << 20));
    ASSERT_TRUE(test_support::make_sparse_file(plain, 1 << 20));
    // Primaries 1 to 3 are 2048 sectors each from sector 2048 on. An extended container of type 5
    // runs from 8192 to the end of the disk, and it holds eight logical partitions of 2048
    // sectors, which the list numbers 5 to 12.
    ASSERT_EQ(test_support::run_command("{ printf 'label: dos\\nstart=2048, size=2048, type=83\\nstart=4096, size=2048, "
                                        "type=83\\nstart=6144, size=2048, type=83\\nstart=8192, type=5\\n'; "
                                        "for i in 1 2 3 4 5 6 7 8; do printf 'size=2048, type=83\\n'; done; } | "
                                        "sfdisk -q '" + many + "'"),
              0);
    // plain is listed first, so it becomes disk 0 with its whole-disk volume as partition 0.
    // mid(1) skips the heading.
    platform::test::set_disk_list(std::vector<std::string>{plain, many});
    enumerate_volumes();
    std::vector<std::pair<int, int>> order;
    for (const auto& volume : volume_list().mid(1)) order.emplace_back(volume.disk_number, volume.partition_number);
    // The extended container, partition 4, has no place in the expected order.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 5},  {1, 6},
                                                       {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}, {1, 12}};
    EXPECT_EQ(order, expected);
}
