/*
 * Paints the volume list rows. paint() lets paint_item_row unwrap the row's volume_item_s and
 * chooses the heading layout for the blank record or the volume layout otherwise. It falls back to
 * default painting when nothing was painted. Column borders sit at column_x(0.32) and
 * column_x(0.85). The usage bar between them shows used space, red when a fifth or less is free.
 * Every row is a fixed 30 px high.
 */
#include "devices/volume_delegate.h"

#include <QPainter>

#include "devices/volume_list.h"
#include "skin/item_row_painter.h"
#include "skin/language.h"
#include "skin/skin_pixmap.h"

namespace {

const QColor bar_frame(139, 184, 241);

// Draws both column separators from top to the row's bottom. The heading passes 0, and volume rows
// pass their own y.
void draw_column_lines(QPainter* painter, const QRect& rect, int top) {
    painter->setPen(QPen(row_colours::column_line, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int bottom = rect.y() + rect.height();
    painter->drawLine(column_x(0.32, rect.width()), top, column_x(0.32, rect.width()), bottom);
    painter->drawLine(column_x(0.85, rect.width()), top, column_x(0.85, rect.width()), bottom);
}

}  // namespace

QString volume_title(const volume_item_s& volume) {
    QString path = volume.path;
    // "/" alone stays: it is the root's whole name.
    if (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
    const QString name = volume.label.isEmpty() ? lookup_text("local_disk") : volume.label;
    return name + " (" + path + ")";
}

volume_delegate_c::volume_delegate_c(QObject* parent)
    : QStyledItemDelegate(parent),
      red_(QStringLiteral(":/images/partition_search/red.png")),
      green_(QStringLiteral(":/images/partition_search/green.png")) {}

void volume_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool painted = paint_item_row<volume_item_s>(painter, option, index, [&](const volume_item_s& volume) {
        // The heading record is the blank one, so an empty path marks it.
        if (volume.path.isEmpty())
            paint_volume_heading(painter, option.rect);
        else
            paint_volume_row(painter, option.rect, volume);
    });
    if (!painted) QStyledItemDelegate::paint(painter, option, index);
}

QSize volume_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}

void volume_delegate_c::paint_volume_heading(QPainter* painter, const QRect& rect) const {
    painter->fillRect(rect, row_colours::heading);
    draw_column_lines(painter, rect, 0);
    painter->setFont(QFont("Arial", 10));
    painter->setPen(Qt::black);
    const int w = rect.width(), y = rect.y();
    painter->drawText(60, y + 20, lookup_text("volume_logical_drives"));
    painter->drawText(column_x(0.32, w) + 165, y + 20, lookup_text("drive_size"));
    painter->drawText(column_x(0.85, w) + 15, y + 20, lookup_text("partition_fs"));
}

void volume_delegate_c::paint_volume_row(QPainter* painter, const QRect& rect, const volume_item_s& volume) const {
    const int w = rect.width(), y = rect.y();
    draw_column_lines(painter, rect, y);
    painter->drawPixmap(20, y + 5, skin_pixmap(":/images/partition_search/drives.png"));

    painter->setFont(QFont("Arial", 8));
    painter->setPen(Qt::black);
    painter->drawText(45, y + 20, volume_title(volume));

    // The bar is 53% of the row width less 170 px, starting 10 px right of the first column
    // border. For example, w = 1000 gives 360 px.
    const int bar_width = static_cast<int>(0.53 * w - 170);
    const int bar_left = column_x(0.32, w) + 10;
    painter->setPen(bar_frame);
    painter->drawRect(bar_left, y + 5, bar_width, 20);

    painter->setPen(Qt::black);
    // The "free of total" text starts 10 px past the bar's right end.
    painter->drawText(column_x(0.32, w) + bar_width + 20, y + 20,
                      format_size(volume.free_bytes) + lookup_text("recovery_free") + format_size(volume.total_bytes));
    painter->drawText(column_x(0.85, w) + 20, y + 20, volume.file_system);

    if (volume.total_bytes == 0) return;  // a volume of size zero shows an empty frame
    // The early return above keeps the divisor non-zero. For example, 30 GB free of 120 GB gives
    // 0.25, which is green.
    const float free_share = static_cast<float>(volume.free_bytes) / static_cast<float>(volume.total_bytes);
    const QImage& fill = free_share <= 0.2f ? red_ : green_;
    // Anchors the image brush at the bar's top, so every row's bar shows the image from its first
    // line.
    painter->setBrushOrigin(0, y + 6);
    // The fill covers the used share, one pixel inside the frame. For example, 0.25 free on a 360
    // px bar fills 0.75 * 360 - 2 = 268 px. The height comes from red_ for both images.
    painter->fillRect(bar_left + 1, y + 6, static_cast<int>((1 - free_share) * bar_width - 2), red_.height() + 1,
                      QBrush(fill));
}
