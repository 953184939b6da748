// A disk of the disk list that cannot be opened (a user without rights to /dev/sda, with rights
// to a USB stick or a loop image after it) is left out, and every other disk keeps its number
// and works: its drive row, its drive table entry, its volumes, the check before a scan and the
// scan itself. The drive list and the drive table once stopped at the first such disk, so the
// volumes of the disks after it were listed but could not be scanned.
#include <gtest/gtest.h>

#include <set>

#include "devices/drive_list.h"
#include "disk/sector_device.h"
#include "engines/fat_recovery.h"
#include "platform/disks.h"
#include "platform/test_seam.h"
#include "results/volume_checks.h"
#include "tests/engines/engine_test_support.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

namespace {

// The size of the one deleted file on disk n, so a scan shows which disk it read.
uint32_t deleted_size(unsigned n) {
    return 3000 + 1000 * n;
}

}  // namespace

TEST(refused_disk, later_disks_keep_their_numbers_and_can_be_scanned) {
    if (!test_support::have_fat_tools()) GTEST_SKIP() << "mkfs.fat or mtools absent";
    test_support::scratch_dir dir;
    std::vector<std::string> images;
    for (unsigned n = 0; n < 3; ++n) {
        images.push_back(dir.file("disk" + std::to_string(n) + ".img"));
        std::string error;
        const std::string gone = "/gone" + std::to_string(n) + ".bin";
        ASSERT_TRUE(test_support::make_mtools_volume(
            images.back(), 4096, 12, 2,
            {{"/keep.txt", test_support::byte_pattern(500, n)}, {gone, test_support::byte_pattern(deleted_size(n), n)}},
            {gone}, {}, error))
            << error;
    }

    struct case_s {
        const char* name;
        std::set<unsigned> refused;  // disks opening fails on with "Permission denied"
    };
    for (const case_s& c : {case_s{"refused first", {0}}, case_s{"refused in the middle", {1}},
                            case_s{"refused last", {2}}, case_s{"all refused", {0, 1, 2}}}) {
        SCOPED_TRACE(c.name);
        for (unsigned n : c.refused) platform::test::set_access_denied(images[n], true);
        engine_test::attached_disks disks(images);  // opens the drive table, lists the volumes

        std::vector<std::string> named;
        for (const auto& problem : platform::disk_list_problems()) named.push_back(problem.path);
        std::vector<std::string> refused_paths;
        for (unsigned n : c.refused) refused_paths.push_back(images[n]);
        EXPECT_EQ(named, refused_paths);

        std::vector<std::string> drive_paths;
        for (const auto& drive : collect_drives()) drive_paths.push_back(drive.drive_path.toStdString());
        std::vector<std::string> expected_drives{""};  // the heading record
        for (unsigned n = 0; n < 3; ++n)
            if (!c.refused.count(n)) expected_drives.push_back(platform::physical_drive_path(n));
        EXPECT_EQ(drive_paths, expected_drives);

        unsigned last_open = 0;
        for (unsigned n = 0; n < 3; ++n)
            if (!c.refused.count(n)) last_open = n + 1;
        EXPECT_EQ(sector_device_test::drive_count(), last_open);

        int volumes = 0;
        for (unsigned n = 0; n < 3; ++n) {
            SCOPED_TRACE("disk " + std::to_string(n));
            const volume_item_s volume = disks.volume(static_cast<int>(n));
            uint8_t sector[512];
            if (c.refused.count(n)) {
                EXPECT_TRUE(volume.device_name.isEmpty());
                EXPECT_EQ(drive_state(n), drive_status_not_ready);
                EXPECT_EQ(drive_read_sectors(n, sector, 0, 1), sector_not_ready);
                continue;
            }
            ++volumes;
            ASSERT_FALSE(volume.device_name.isEmpty());
            EXPECT_FALSE(drive_state(n) & drive_status_not_ready);
            std::string error;
            EXPECT_TRUE(check_fat_volume(volume, error)) << error;
            fat_recovery_c engine;
            ASSERT_TRUE(engine_test::scan(engine, volume));
            std::set<uint32_t> sizes;
            for (const auto& [path, rows] : engine_test::shown_rows(engine_fat, engine))
                for (const auto& row : rows) sizes.insert(static_cast<uint32_t>(row.size));
            EXPECT_EQ(sizes, std::set<uint32_t>{deleted_size(n)});
        }
        // The heading record and one row per volume; nothing at all when no disk opened.
        EXPECT_EQ(volume_list().size(), volumes ? volumes + 1 : 0);
    }
}
