/*
 * Paints the recovery file table and handles its clicks. MyHeaderView draws a tick box in section
 * 0 and translated titles in sections 1 to 4, and turns header clicks into check_all or
 * sort_column signals. recovery_delegate_c draws each cell from the whole recovery_item_s row that
 * paint_item_row hands it, and falls back to the default painting when nothing was painted.
 * MyQTableView makes a keyboard move to another row emit clicked, as a mouse click would. Columns
 * 3 and 4 show dates through local_date_text.
 */
#include "results/recovery_table.h"

#include <QMouseEvent>
#include <QPainter>
#include <ctime>

#include "devices/volume_list.h"
#include "engines/recovery_item.h"
#include "skin/item_row_painter.h"
#include "skin/language.h"
#include "skin/skin_pixmap.h"

namespace {

const char* const checkbox_off = ":/images/partition_search/check1.png";
const char* const checkbox_on = ":/images/partition_search/check2.png";

}  // namespace

// Converts through the local time zone. The text is empty when the seconds have no local calendar
// form or when the formatted date does not fit the 32-byte buffer.
QString local_date_text(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    char text[32];
    // strftime returns 0 when the text and its terminator overflow the buffer, so an oversized
    // year gives an empty date rather than a cut one.
    if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0) return {};
    return QString::fromLatin1(text);
}

MyHeaderView::MyHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), unticked_(skin_pixmap(checkbox_off)), ticked_(skin_pixmap(checkbox_on)) {}

QSize MyHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // Only the height is fixed at 24 pixels; the width still comes from the base class.
    size.setHeight(24);
    return size;
}

void MyHeaderView::clear_check_all() {
    checked_ = false;
    // No check_all is emitted here; the repaint only makes the box show unticked.
    viewport()->update();
}

void MyHeaderView::mousePressEvent(QMouseEvent* event) {
    // The section under the click from the header's own geometry, so that a scrolled table
    // never turns a click on a name into check-all. The left edge of section 1 still belongs to
    // the tick box; any other edge between sections does nothing.
    const int x = event->position().toPoint().x();
    const int section = logicalIndexAt(x);
    if (section >= 0) {
        // The offset of the click inside its section. With section 1 starting at 33, a click at x
        // 33 gives 0 and toggles check-all, while x 40 gives 7 and sorts column 1.
        const int inside = x - sectionViewportPosition(section);
        if (section == 0 || (section == 1 && inside == 0)) {
            checked_ = !checked_;
            emit check_all(checked_);
        } else if (inside > 0 && section <= 4) {
            emit sort_column(section);
        }
    }
    // Repaints so the box shows the new state, and then lets QHeaderView run its own press
    // handling.
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void MyHeaderView::paintSection(QPainter* painter, const QRect& r, int section) const {
    painter->save();
    painter->fillRect(r, row_colours::heading);
    painter->setPen(QPen(row_colours::column_line, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The column line is drawn one pixel left of the section, with the bottom border along the
    // section's last row.
    painter->drawLine(r.x() - 1, r.y(), r.x() - 1, r.y() + r.height());
    painter->drawLine(r.x(), r.y() + r.height() - 1, r.x() + r.width(), r.y() + r.height() - 1);
    painter->setFont(QFont("Arial", 8));
    painter->setPen(Qt::black);
    // The ticked pixmap is drawn in a square sized from the unticked one.
    const int side = unticked_.deviceIndependentSize().toSize().width();
    switch (section) {
    case 0:
        painter->drawPixmap(QRect(r.x() + 10, r.y() + 5, side, side), checked_ ? ticked_ : unticked_);
        break;
    case 1:
        painter->drawText(r.x() + 15, r.y() + 14, lookup_text("recovery_name"));
        break;
    case 2:
        painter->drawText(r.x() + 15, r.y() + 14, lookup_text("drive_size"));
        break;
    case 3:
        painter->drawText(r.x() + 10, r.y() + 14, lookup_text("recovery_date1"));
        break;
    case 4:
        painter->drawText(r.x() + 10, r.y() + 14, lookup_text("recovery_date2"));
        break;
    default:
        break;
    }
    painter->restore();
}

recovery_delegate_c::recovery_delegate_c(QObject* parent)
    : QStyledItemDelegate(parent), unticked_(skin_pixmap(checkbox_off)), ticked_(skin_pixmap(checkbox_on)) {}

void recovery_delegate_c::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The lambda paints one cell, and the column picks which field of the row it draws.
    const bool painted = paint_item_row<recovery_item_s>(painter, option, index, [&](const recovery_item_s& row) {
        painter->setFont(QFont("Segoe UI Symbol", 8));
        QRect text_rect = option.rect;
        text_rect.setLeft(text_rect.left() + 10);
        const int flags = Qt::AlignVCenter | Qt::AlignJustify;
        switch (index.column()) {
        case 0: {
            const int side = unticked_.deviceIndependentSize().toSize().width();
            painter->drawPixmap(QRect(option.rect.x() + 10, option.rect.y() + 10, side, side),
                                row.checked ? ticked_ : unticked_);
            break;
        }
        case 1:
            painter->drawText(text_rect, flags, row.name);
            break;
        case 2:
            painter->drawText(text_rect, flags, format_size(row.size));
            break;
        case 3:
            // A date that cannot be formed gives empty text, so the cell stays blank.
            painter->drawText(text_rect, flags, local_date_text(row.time1));
            break;
        case 4:
            painter->drawText(text_rect, flags, local_date_text(row.time2));
            break;
        default:
            break;
        }
    });
    // The default painting is used when paint_item_row reports that it painted nothing.
    if (!painted) QStyledItemDelegate::paint(painter, option, index);
}

void MyQTableView::keyPressEvent(QKeyEvent* event) {
    // Compares the row before and after the base handling. Only a change of row emits clicked, so
    // moving between columns of the same row does not repeat the row's click handling.
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    if (currentIndex().row() != before) emit clicked(currentIndex());
}
