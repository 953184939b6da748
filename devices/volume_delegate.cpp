#include "devices/volume_delegate.h"

#include <QPainter>

#include "devices/volume_list.h"
#include "skin/language.h"

namespace {

const QColor even_row(241, 250, 255);
const QColor selected_row(81, 149, 206);
const QColor heading_fill(232, 246, 255);
const QColor column_line(211, 231, 255);
const QColor bar_frame(139, 184, 241);

int at(double fraction, int width) {
    return static_cast<int>(fraction * width);
}

void draw_column_lines(QPainter* painter, const QRect& rect, int top) {
    painter->setPen(QPen(column_line, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int bottom = rect.y() + rect.height();
    painter->drawLine(at(0.32, rect.width()), top, at(0.32, rect.width()), bottom);
    painter->drawLine(at(0.85, rect.width()), top, at(0.85, rect.width()), bottom);
}

}  // namespace

QString volume_title(const volume_item_s& volume) {
    QString path = volume.path;
    // "/" alone stays: it is the root's whole name.
    if (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
    const QString name = volume.label.isEmpty() ? lookup_text("local_disk") : volume.label;
    return name + " (" + path + ")";
}

void volume_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<volume_item_s>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const volume_item_s volume = value.value<volume_item_s>();
    painter->save();
    if (index.row() % 2 == 0) painter->fillRect(option.rect, even_row);
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, selected_row);
    if (volume.path.isEmpty())
        paint_volume_heading(painter, option.rect);
    else
        paint_volume_row(painter, option.rect, volume);
    painter->restore();
}

QSize volume_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}

void volume_delegate_c::paint_volume_heading(QPainter* painter, const QRect& rect) const {
    painter->fillRect(rect, heading_fill);
    draw_column_lines(painter, rect, 0);
    painter->setFont(QFont("Arial", 10));
    painter->setPen(Qt::black);
    const int w = rect.width(), y = rect.y();
    painter->drawText(60, y + 20, lookup_text("volume_logical_drives"));
    painter->drawText(at(0.32, w) + 165, y + 20, lookup_text("drive_size"));
    painter->drawText(at(0.85, w) + 15, y + 20, lookup_text("partition_fs"));
}

void volume_delegate_c::paint_volume_row(QPainter* painter, const QRect& rect, const volume_item_s& volume) const {
    const int w = rect.width(), y = rect.y();
    draw_column_lines(painter, rect, y);
    painter->drawPixmap(20, y + 5, QPixmap(":/images/partition_search/drives.png"));

    painter->setFont(QFont("Arial", 8));
    painter->setPen(Qt::black);
    painter->drawText(45, y + 20, volume_title(volume));

    const int bar_width = static_cast<int>(0.53 * w - 170);
    const int bar_left = at(0.32, w) + 10;
    painter->setPen(bar_frame);
    painter->drawRect(bar_left, y + 5, bar_width, 20);

    painter->setPen(Qt::black);
    painter->drawText(at(0.32, w) + bar_width + 20, y + 20,
                      format_size(volume.free_bytes) + lookup_text("recovery_free") + format_size(volume.total_bytes));
    painter->drawText(at(0.85, w) + 20, y + 20, volume.file_system);

    if (volume.total_bytes == 0) return;  // a volume of size zero shows an empty frame
    const float free_share = static_cast<float>(volume.free_bytes) / static_cast<float>(volume.total_bytes);
    const QImage fill(free_share <= 0.2f ? ":/images/partition_search/red.png"
                                         : ":/images/partition_search/green.png");
    const QImage red(":/images/partition_search/red.png");
    painter->setBrushOrigin(0, y + 6);
    painter->fillRect(bar_left + 1, y + 6, static_cast<int>((1 - free_share) * bar_width - 2), red.height() + 1,
                      QBrush(fill));
}
