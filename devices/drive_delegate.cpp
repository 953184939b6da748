/*
 * Paints the rows of the drive list view at a fixed height of 30 pixels. paint hands the row's
 * drive_item_s to paint_item_row, whose callback picks the heading painter for the record without
 * geometry and the row painter for any other; when nothing is painted the default delegate paints.
 * Both painters place text at the same offsets from column_x(0.5, w) and column_x(0.85, w), so the
 * heading lines up with the rows.
 */
#include "devices/drive_delegate.h"

#include <QFontMetrics>
#include <QPainter>

#include "devices/drive_list.h"
#include "devices/drive_model.h"
#include "devices/volume_list.h"
#include "skin/item_row_painter.h"
#include "skin/language.h"

void drive_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool painted = paint_item_row<drive_item_s>(painter, option, index, [&](const drive_item_s& drive) {
        if (!drive.geometry)
            paint_drive_heading(painter, option.rect);
        else
            paint_drive_row(painter, option.rect, index);
    });
    // paint_item_row returns false when it did not paint the index, and the base delegate then
    // draws it.
    if (!painted) QStyledItemDelegate::paint(painter, option, index);
}

QSize drive_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}

void drive_delegate_c::paint_drive_heading(QPainter* painter, const QRect& rect) const {
    painter->fillRect(rect, row_colours::heading);
    painter->setPen(QPen(row_colours::column_line, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int w = rect.width(), y = rect.y();
    painter->drawLine(column_x(0.5, w), 0, column_x(0.5, w), y + rect.height());
    painter->drawLine(column_x(0.85, w), 0, column_x(0.85, w), y + rect.height());
    painter->setFont(QFont("Verdana", 10));
    painter->setPen(Qt::black);
    painter->drawText(60, y + 20, lookup_text("drive_physical_drives"));
    painter->drawText(column_x(0.5, w) + 70, y + 20, lookup_text("drive_size"));
    painter->drawText(column_x(0.85, w) + 15, y + 20, lookup_text("drive_number"));
}

void drive_delegate_c::paint_drive_row(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const drive_item_s drive = index.data(Qt::DisplayRole).value<drive_item_s>();
    const int w = rect.width(), y = rect.y();
    painter->setFont(QFont("Verdana", 8));
    painter->setPen(Qt::black);
    // The path alone does not say which disk a repair would write: the device follows it,
    // shortened in the middle where the column is too narrow.
    QString path = drive.drive_path;
    const QString device = index.data(drive_model_c::device_role).toString();
    // Two spaces separate the path from the device; with no device role value the path stands
    // alone.
    if (!device.isEmpty()) path += "  " + device;
    const int room = column_x(0.5, w) + 60 - 60;
    painter->drawText(60, y + 20, painter->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    painter->drawText(column_x(0.5, w) + 70, y + 20, format_size(drive.size_bytes));
    // The number shown is the model row of the index.
    painter->drawText(column_x(0.85, w) + 15, y + 20, QString::asprintf("%d", index.row()));
}
