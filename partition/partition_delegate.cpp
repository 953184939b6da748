/*
 * Paints each partition row through paint_item_row, drawing five texts on one baseline 20 pixels
 * below the row's top, with the first at x 15 and the others placed through column_x at 0.2 to 0.8
 * of the width. When paint_item_row reports that it painted nothing, the base delegate paints the
 * row instead.
 */
#include "partition/partition_delegate.h"

#include <QPainter>

#include "devices/volume_list.h"
#include "partition/partition_item.h"
#include "skin/item_row_painter.h"

void partition_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const bool painted = paint_item_row<partition_item_s>(painter, option, index, [&](const partition_item_s& partition) {
        const int w = option.rect.width(), baseline = option.rect.y() + 20;
        painter->setFont(QFont("Verdana", 8));
        painter->setPen(Qt::black);
        // The first column shows the row's position in the model, not a number read from the
        // partition.
        painter->drawText(15, baseline, QString::number(index.row()));
        painter->drawText(column_x(0.2, w) + 15, baseline, partition.file_system);
        painter->drawText(column_x(0.4, w) + 15, baseline, QString::number(partition.start_sector));
        painter->drawText(column_x(0.6, w) + 15, baseline, QString::number(partition.end_sector));
        // Both ends are inclusive and sectors count as 512 bytes: sectors 2048 to 4095 give 2048
        // sectors, which is 1048576 bytes.
        const uint64_t bytes = (partition.end_sector - partition.start_sector + 1) * 512;
        painter->drawText(column_x(0.8, w) + 15, baseline, format_size(bytes));
    });
    if (!painted) QStyledItemDelegate::paint(painter, option, index);
}

QSize partition_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}
