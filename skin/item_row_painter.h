#pragma once
// What the pages' list painters share: the colours of their rows and headings, the column edges
// placed at a share of the row's width, and the scaffold of a row's paint: a row holding the
// list's item type is painted over the even-row tint and the selection colour inside a saved
// painter state; a row holding anything else is left to the caller (Qt's own painting).
#include <QColor>
#include <QModelIndex>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVariant>

namespace row_colours {
inline const QColor even(241, 250, 255);
inline const QColor selected(81, 149, 206);
inline const QColor heading(232, 246, 255);
inline const QColor column_line(211, 231, 255);
}  // namespace row_colours

// The x of a column edge at `fraction` of the row's width, cut to whole pixels.
inline int column_x(double fraction, int width) {
    return static_cast<int>(fraction * width);
}

// Paints the row with body(item) and returns true; returns false, painting nothing, when the
// row holds no T.
template <typename T, typename Body>
bool paint_item_row(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, Body&& body) {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.canConvert<T>()) return false;
    painter->save();
    if (index.row() % 2 == 0) painter->fillRect(option.rect, row_colours::even);
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, row_colours::selected);
    body(value.value<T>());
    painter->restore();
    return true;
}
