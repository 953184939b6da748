// The preview through the page, on crafted rows of a FAT volume: a name that climbs out of its
// folder, UTF-16 text, and the 5 MiB limit on both sides of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/test_seam.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "tests/engines/engine_test_support.h"
#include "tests/fixtures/fat_image_builder.h"
#include "tests/results/page_test_support.h"

namespace {

// 5 MiB is 5,242,880 bytes; LIMIT is exactly that size and OVER one byte more, checking both sides
// of the limit.
constexpr uint32_t five_mib = 5 * 1024 * 1024;

// Only head is written at first_cluster; the directory size decides how much the preview reads.
struct crafted_file_s {
    std::u16string long_name;  // empty: short name only
    const char* name11;
    uint32_t first_cluster;
    uint32_t size;
    std::vector<uint8_t> head;  // the first bytes; the rest reads as zeros
};

std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// UTF-16LE with its FF FE byte order mark, low byte first: "Grüße" gives 2 + 5 × 2 = 12 bytes,
// matching that file's size of 12.
std::vector<uint8_t> utf16_with_mark(const std::u16string& text) {
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// With 4 KiB clusters, LIMIT at 100 takes 1280 clusters (100 to 1379) and OVER at 1500 takes 1281
// (1500 to 2780), so no two files share a cluster and all fit in 5000.
const std::vector<crafted_file_s>& crafted_files() {
    static const std::vector<crafted_file_s> files{
        {u"../../escape.txt", "ESCAPE  TXT", 10, 8, bytes_of("climbed\n")},
        {u"", "UTF16   TXT", 20, 12, utf16_with_mark(u"Grüße")},
        {u"", "LIMIT   TXT", 100, five_mib, bytes_of("at the limit")},
        {u"", "OVER    TXT", 1500, five_mib + 1, bytes_of("over the limit")},
    };
    return files;
}

// Every crafted file, deleted, in the root folder of a FAT16 volume with 4 KiB clusters.
std::shared_ptr<std::vector<uint8_t>> crafted_volume() {
    using namespace fat_fixture;
    fat_image volume(geometry_for_clusters(5000, 8));
    unsigned at = 0;
    for (const auto& file : crafted_files()) {
        // Long-name entries go in the slots just before their short entry, each deleted with 0xE5
        // and tied to it by the short-name checksum; at keeps the slots consecutive.
        if (!file.long_name.empty())
            for (auto entry : long_name_entries(file.long_name, short_name_checksum(file.name11))) {
                entry[0] = 0xE5;
                volume.put_root_entry(at++, entry);
            }
        dir_entry entry = short_entry(file.name11, 0x20, file.first_cluster, file.size);
        entry[0] = 0xE5;
        volume.put_root_entry(at++, entry);
        volume.put_data(file.first_cluster, file.head);
    }
    return std::make_shared<std::vector<uint8_t>>(volume.to_bytes());
}

}  // namespace

TEST(recovery_page_preview, crafted_rows_preview_inside_the_private_folder_and_within_the_limit) {
    page_test::application();
    // Attached as "mem:crafted", the volume is volume(0, 0) of the list below.
    platform::test::add_memory_disk("crafted", crafted_volume());
    engine_test::attached_disks disks({"mem:crafted"});
    page_test::answers answers;
    recovery_window_c page(nullptr);
    page.resize(900, 600);
    page.show();
    ASSERT_EQ(page.scan_volume(disks.volume(0, 0), false), 0);
    ASSERT_TRUE(page_test::wait_for([&] { return !page.scan_running(); }));
    const auto folders = page_test::tree_indexes(page);
    ASSERT_FALSE(folders.isEmpty());
    page_test::click_folder(page, folders.first());  // "/": files deleted from the root
    // All four crafted files, and nothing else, appear in the root.
    ASSERT_EQ(page.result_rows().size(), 4);

    // The four sizes (8, 12, 5 MiB, 5 MiB + 1) all differ, so a size picks one row; the name is
    // returned for the escape check.
    auto click_size = [&](uint32_t size) {
        for (int row = 0; row < page.result_rows().size(); ++row)
            if (page.result_rows()[row].size == size) {
                emit page.table_view()->clicked(page.table_view()->model()->index(row, 1));
                return page.result_rows()[row].name;
            }
        ADD_FAILURE() << "no row of size " << size;
        return QString();
    };

    const QString climbing = click_size(8);
    ASSERT_TRUE(page.preview_shown());
    EXPECT_EQ(page.preview_text(), "climbed\n");
    const QFileInfo copy(page.preview_path());
    EXPECT_EQ(copy.fileName(), "preview.txt");
    // The climbing name, resolved against the preview folder, must not have produced a file: the
    // copy is always named preview.txt.
    EXPECT_FALSE(QFile::exists(QDir::cleanPath(copy.absolutePath() + "/" + climbing))) << climbing.toStdString();

    click_size(12);
    ASSERT_TRUE(page.preview_shown());
    // The byte order mark is honoured and left out of the text shown.
    EXPECT_EQ(page.preview_text(), QString::fromUtf16(u"Grüße"));

    click_size(five_mib);
    ASSERT_TRUE(page.preview_shown());
    EXPECT_EQ(page.preview_text(), "at the limit");
    const QString limit_copy = page.preview_path();

    click_size(five_mib + 1);
    EXPECT_FALSE(page.preview_shown());
    // A file over the limit is not previewed, and the copy of the file before it is removed.
    EXPECT_FALSE(QFile::exists(limit_copy));  // nothing of the last file is left on show
    // Painting with no preview shown must not fail or raise a message box.
    page.grab();
    EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(",").toStdString();
}
