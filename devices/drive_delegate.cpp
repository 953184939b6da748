#include "devices/drive_delegate.h"

#include <QFontMetrics>
#include <QPainter>

#include "devices/drive_list.h"
#include "devices/drive_model.h"
#include "devices/volume_list.h"
#include "skin/language.h"

namespace {

int at(double fraction, int width) {
    return static_cast<int>(fraction * width);
}

}  // namespace

void drive_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<drive_item_s>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    if (index.row() % 2 == 0) painter->fillRect(option.rect, QColor(241, 250, 255));
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, QColor(81, 149, 206));
    if (!value.value<drive_item_s>().geometry)
        paint_drive_heading(painter, option.rect);
    else
        paint_drive_row(painter, option.rect, index);
    painter->restore();
}

QSize drive_delegate_c::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), 30);
}

void drive_delegate_c::paint_drive_heading(QPainter* painter, const QRect& rect) const {
    painter->fillRect(rect, QColor(232, 246, 255));
    painter->setPen(QPen(QColor(211, 231, 255), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int w = rect.width(), y = rect.y();
    painter->drawLine(at(0.5, w), 0, at(0.5, w), y + rect.height());
    painter->drawLine(at(0.85, w), 0, at(0.85, w), y + rect.height());
    painter->setFont(QFont("Verdana", 10));
    painter->setPen(Qt::black);
    painter->drawText(60, y + 20, lookup_text("drive_physical_drives"));
    painter->drawText(at(0.5, w) + 70, y + 20, tr("Size"));
    painter->drawText(at(0.85, w) + 15, y + 20, tr("Number"));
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
    if (!device.isEmpty()) path += "  " + device;
    const int room = at(0.5, w) + 60 - 60;
    painter->drawText(60, y + 20, painter->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    painter->drawText(at(0.5, w) + 70, y + 20, format_size(drive.size_bytes));
    painter->drawText(at(0.85, w) + 15, y + 20, QString::asprintf("%d", index.row()));
}
