/*
 * Paints the bar from the fields init_bar sets and the fraction the pages assign to value.
 */
#include "skin/progress_bar.h"

#include <QPainter>

#include "skin/skin_pixmap.h"

void progress_bar_c::init_bar(const QString& image_path, const QColor& colour) {
    bar_pixmap = skin_pixmap(image_path);
    bar_brush.setTexture(bar_pixmap);
    background = colour;
    value = 0;
}

void progress_bar_c::paint_bar(QPainter& painter, const QRect& r) const {
    painter.fillRect(r, background);
    const double shown = std::clamp(value, 0.0, 1.0);
    const int d = r.right() - r.left();
    QRect fill = r;
    // For left 0, right 99 and value 0.5 the fill ends at 49; the percentage is truncated, so
    // 0.999 shows 99%.
    fill.setRight(int(r.left() + d * shown));
    painter.fillRect(fill, bar_brush);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("%1%").arg(int(shown * 100)));
}
