// The painted volume rows: the heading row's fill, and the usage bar red at 20 % free or less,
// green above.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "devices/volume_delegate.h"
#include "devices/volume_model.h"

namespace {

constexpr int row_width = 600;

QImage paint_row(const QList<volume_item_s>& volumes, int row) {
    volume_model_c model(volumes);
    volume_delegate_c delegate;
    QImage image(row_width, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, row_width, 30);
    delegate.paint(&painter, option, model.index(row));
    return image;
}

volume_item_s volume_with_free(uint64_t free_bytes) {
    volume_item_s volume;
    volume.device_name = "/dev/sdb1";
    volume.path = "/dev/sdb1";
    volume.file_system = "FAT32";
    volume.total_bytes = 1000000;
    volume.free_bytes = free_bytes;
    return volume;
}

}  // namespace

TEST(volume_delegate, heading_fill_and_usage_bar_colour_at_the_twenty_percent_border) {
    QList<volume_item_s> volumes{volume_item_s{}, volume_with_free(200000), volume_with_free(200001)};
    EXPECT_EQ(paint_row(volumes, 0).pixelColor(5, 3), QColor(232, 246, 255));

    const QImage red(":/images/partition_search/red.png"), green(":/images/partition_search/green.png");
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(green.isNull());
    // A point well inside the filled part of the bar, and where it lies in the tiled picture.
    const int x = static_cast<int>(0.32 * row_width) + 15, y = 10;
    const QPoint in_picture(x % red.width(), (y - 6) % red.height());
    ASSERT_NE(red.pixelColor(in_picture), green.pixelColor(in_picture));
    EXPECT_EQ(paint_row(volumes, 1).pixelColor(x, y), red.pixelColor(in_picture)) << "exactly 20 % free";
    EXPECT_EQ(paint_row(volumes, 2).pixelColor(x, y), green.pixelColor(in_picture)) << "just above 20 % free";
}
