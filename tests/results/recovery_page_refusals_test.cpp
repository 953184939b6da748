// What the page says before a scan (a volume it cannot read, one a normal scan does not read)
// and the deep-scan offer, which waits for any box already open and for a page still shown.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/test_seam.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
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
    EXPECT_EQ(page.scan_volume(disks.volume(0, 0), false), 0);  // checked on a thread, said at its end
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    EXPECT_EQ(answers.shown.value(1), "volume_unreadable_warning");
    EXPECT_EQ(page.end_handlings(), 0);  // no engine ran
    EXPECT_EQ(page.active_engine()->isRunning(), false);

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

// A volume that mounts but whose scan cannot read its root folder (a damaged sector there) is a
// failed scan: said with the engine's reason, no results, no deep-scan offer as if nothing were found.
TEST(recovery_page_refusals, a_scan_that_fails_is_said_and_never_shown_as_nothing_found) {
    page_test::application();
    const fat_fixture::fat_geometry_s geometry = fat_fixture::geometry_for_clusters(5000);
    fat_fixture::fat_image volume(geometry);
    platform::test::add_memory_disk("damaged", std::make_shared<std::vector<uint8_t>>(volume.to_bytes()));
    platform::test::add_bad_range("mem:damaged", uint64_t{geometry.root_start()} * 512, 512);
    engine_test::attached_disks disks({"mem:damaged"});
    page_test::answers answers;
    recovery_window_c page(nullptr);
    page.show();

    ASSERT_EQ(page.scan_volume(disks.volume(0, 0), false), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !answers.shown.isEmpty() && !page.scan_running(); }));
    page_test::wait_for([&] { return answers.shown.size() > 1; }, 500);
    EXPECT_EQ(answers.shown, QStringList{"scan_failed_warning"});
    EXPECT_TRUE(answers.extras.value(0).contains("root folder")) << answers.extras.value(0).toStdString();
    EXPECT_EQ(page.end_handlings(), 1);
    EXPECT_TRUE(page.result_rows().isEmpty());
    EXPECT_EQ(page.tree_model()->rowCount(), 0);
    platform::test::reset_disk_settings();
}
