// What the page says before a scan (a volume it cannot read, one a normal scan does not read)
// and the deep-scan offer, which waits for any box already open and for a page still shown.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/test_seam.h"
#include "results/recovery_window.h"
#include "skin/message_box.h"
#include "tests/engines/engine_test_support.h"
#include "tests/fixtures/fat_image_builder.h"
#include "tests/results/page_test_support.h"

namespace {

// An empty FAT volume ("fat") and a disk of zeros ("blank") in memory.
void add_disks() {
    fat_fixture::fat_image empty(fat_fixture::geometry_for_clusters(5000));
    platform::test::add_memory_disk("fat", std::make_shared<std::vector<uint8_t>>(empty.to_bytes()));
    platform::test::add_memory_disk("blank", std::make_shared<std::vector<uint8_t>>(4 << 20, 0));
}

}  // namespace

TEST(recovery_page_refusals, a_volume_that_cannot_be_read_or_mounted_is_said_and_nothing_starts) {
    page_test::application();
    add_disks();
    engine_test::attached_disks disks({"mem:fat", "mem:blank"});
    page_test::answers answers;
    recovery_window_c page(nullptr);
    page.show();

    EXPECT_EQ(page.scan_volume(disks.volume(1, 0), false), -1);  // no FAT, no NTFS
    EXPECT_EQ(answers.shown, QStringList{"normal_scan_refused_warning"});
    platform::test::set_medium_present("mem:fat", false);  // removed after the list was made
    EXPECT_EQ(page.scan_volume(disks.volume(0, 0), false), -1);
    EXPECT_EQ(answers.shown.value(1), "volume_unreadable_warning");
    EXPECT_FALSE(page.scan_running());
    EXPECT_EQ(page.end_handlings(), 0);

    EXPECT_EQ(page.scan_volume(disks.volume(1, 0), true), 0);  // a deep scan reads any volume
    EXPECT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    EXPECT_EQ(answers.shown.size(), 2);  // no deep-scan offer after a deep scan
}

TEST(recovery_page_refusals, the_deep_scan_offer_waits_for_an_open_box_and_a_shown_page) {
    page_test::application();
    add_disks();
    engine_test::attached_disks disks({"mem:fat"});
    for (bool leave : {false, true}) {
        page_test::answers answers;
        answers.reply["deep_scan_query"] = QMessageBox::No;
        recovery_window_c page(nullptr);
        page.show();
        ASSERT_EQ(page.scan_volume(disks.volume(0, 0), false), 0);
        // The user asks to leave; the scan ends (nothing found) while that box is open.
        set_message_box_answerer([&](const message_box_request& request) {
            answers.shown.append(QString::fromLatin1(request.key));
            if (request.key == "back_warning") {
                page_test::wait_for([&] { return !page.scan_running(); });
                QCoreApplication::processEvents();
                EXPECT_EQ(answers.shown, QStringList{"back_warning"});  // not asked over the open box
                if (leave) page.hide();
                return static_cast<int>(leave ? QMessageBox::Yes : QMessageBox::No);
            }
            return static_cast<int>(QMessageBox::No);
        });
        message_box(&page, "back_warning", QMessageBox::Yes | QMessageBox::No);
        page_test::wait_for([&] { return answers.shown.size() > 1; }, 1500);
        const QStringList expected =
            leave ? QStringList{"back_warning"} : QStringList{"back_warning", "deep_scan_query"};
        EXPECT_EQ(answers.shown, expected) << leave;
    }
}
