#pragma once
// Paints one row of the drive list: the heading row, or a drive with its path and the device
// or image it stands for, its size and its row number.
#include <QStyledItemDelegate>

class drive_delegate_c : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paint_drive_heading(QPainter* painter, const QRect& rect) const;
    void paint_drive_row(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
};
