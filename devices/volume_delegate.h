#pragma once
// Paints one row of the volume list: the heading row with the three column titles, or a
// volume with its name, a usage bar with free and total size, and its file system.
#include <QImage>
#include <QStyledItemDelegate>

struct volume_item_s;

class volume_delegate_c : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit volume_delegate_c(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paint_volume_heading(QPainter* painter, const QRect& rect) const;
    void paint_volume_row(QPainter* painter, const QRect& rect, const volume_item_s& volume) const;

    // Decoded once: every row of every repaint fills its usage bar with one of them.
    const QImage red_;
    const QImage green_;
};

// The row's title: the label (or "local_disk") and the mount path without its trailing "/".
QString volume_title(const volume_item_s& volume);
