#include "partition/partition_delegate.h"

#include <QPainter>

#include "devices/volume_list.h"
#include "partition/partition_item.h"

namespace {

int at(double fraction, int width) {
    return static_cast<int>(fraction * width);
}

}  // namespace

void partition_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<partition_item_s>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const partition_item_s partition = value.value<partition_item_s>();
    const QRect& rect = option.rect;
    const int w = rect.width(), baseline = rect.y() + 20;
    painter->save();
    if (index.row() % 2 == 0) painter->fillRect(rect, QColor(241, 250, 255));
    if (option.state & QStyle::State_Selected) painter->fillRect(rect, QColor(81, 149, 206));
    painter->setFont(QFont("Verdana", 8));
    painter->setPen(Qt::black);
    painter->drawText(15, baseline, QString::number(index.row()));
    painter->drawText(at(0.2, w) + 15, baseline, partition.file_system);
    painter->drawText(at(0.4, w) + 15, baseline, QString::number(partition.start_sector));
    painter->drawText(at(0.6, w) + 15, baseline, QString::number(partition.end_sector));
    const uint64_t bytes = (partition.end_sector - partition.start_sector + 1) * 512;
    painter->drawText(at(0.8, w) + 15, baseline, format_size(bytes));
    painter->restore();
}

QSize partition_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}
