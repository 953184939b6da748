// Which disks could not be opened, and when the lists would be empty only for want of rights.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "devices/refused_disks.h"
#include "platform/test_seam.h"
#include "tests/support/test_support.h"

// The denial comes from the test seam rather than from file modes, so the test gives the same
// result when it runs as root.
TEST(refused_disks, rights_are_blamed_only_when_no_disk_at_all_can_be_opened) {
    test_support::scratch_dir dir;
    const std::string good = dir.file("good.img"), denied = dir.file("denied.img"), fifo = dir.file("fifo");
    ASSERT_TRUE(test_support::make_sparse_file(good, 1 << 20));
    ASSERT_TRUE(test_support::make_sparse_file(denied, 1 << 20));
    // A fifo is a path that opens as something other than a disk: it is refused, but not for lack
    // of rights.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::test::set_access_denied(denied, true);
    struct case_s {
        const char* name;
        std::vector<std::string> disks;
        QStringList refused;
        bool want_of_rights;
    };
    // Rights are blamed only when no listed disk opened and at least one refusal was for rights. A
    // good disk beside a denied one clears the blame, and an empty list or a list holding only the
    // fifo gives none.
    const case_s cases[] = {
        {"every disk opens", {good}, {}, false},
        {"no disk in the list", {}, {}, false},
        {"the only disk lacks rights", {denied}, {QString::fromStdString(denied)}, true},
        {"one of two lacks rights", {good, denied}, {QString::fromStdString(denied)}, false},
        {"rights missing and the other is no disk", {fifo, denied},
         {QString::fromStdString(fifo), QString::fromStdString(denied)}, true},
        {"the only disk is no disk", {fifo}, {QString::fromStdString(fifo)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::test::set_disk_list(c.disks);
        const disk_check_s check = check_disks();
        // disk_count counts every listed path, whether it opened or not.
        EXPECT_EQ(check.disk_count, static_cast<int>(c.disks.size()));
        QStringList refused;
        for (const auto& disk : check.refused) refused << disk.path;
        // Refused paths come back in the order of the disk list.
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(check.no_disk_for_want_of_rights(), c.want_of_rights);
        for (const auto& disk : check.refused) {
            EXPECT_TRUE(check.describe().contains(disk.path + ": " + disk.reason));
            // The reason says what to do where rights are missing.
            if (disk.lacks_rights) {
                EXPECT_TRUE(disk.reason.contains("disk group")) << disk.reason.toStdString();
            }
        }
    }
    // Both seam settings go back to their defaults so that later tests see the real disks and
    // settings again.
    platform::test::set_disk_list(std::nullopt);
    platform::test::reset_disk_settings();
}
