/*
 * Painting helpers for the artwork generator: blank images sized for artwork_scale, a label font
 * and a fitter that shrinks and optionally wraps text into its box, a vertical gradient, a save
 * that creates folders, and a set of icons. Most icons are designed on a 40-unit square: line_art
 * sets the painter's pen at that scale, keeping its colour, and returns a grid that maps design
 * coordinates to pixels. The scan icons finish with a magnifier drawn over a disc cleared to
 * transparency. icon_drive instead uses a 20-unit scale and its own colours.
 */
#include "draw.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainterPath>

int artwork_scale = 1;

QImage blank(int w, int h) {
    // The pixel size is the logical size times artwork_scale, and the device pixel ratio lets
    // painters keep drawing in logical units; a 40 by 40 image at scale 2 holds 80 by 80 pixels.
    QImage image(w * artwork_scale, h * artwork_scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(artwork_scale);
    image.fill(Qt::transparent);
    return image;
}

QFont label_font(int pixel_size, bool bold) {
    QFont font;
    // Families are tried in order, so characters missing from DejaVu Sans fall back to the second
    // family.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

fitted_label fit_label(const label_box& box, const QString& text) {
    const qreal width = box.rect.width();
    // Tries each pixel size from the box's own down to 7 and returns at the first that fits; if
    // none does, the text comes back unchanged at 7 pixels with fits false.
    for (int size = box.pixel_size; size >= 7; --size) {
        const QFont font = label_font(size, box.bold);
        const QFontMetricsF m(font);
        if (m.horizontalAdvance(text) <= width) return {font, text, true};
        // Wrapping is tried only when the box allows it and two lines of this size fit its height.
        if (!box.may_wrap || 2 * m.height() > box.rect.height()) continue;
        // Break at the space (or zero-width space, for words written without spaces) that
        // balances the two lines best.
        int best = -1;
        qreal best_width = 1e9;
        // Starts at 1, so a leading space is never a break. The widest half is measured for each
        // candidate and the smallest wins: "aa bb cccc" breaks at its second space, five
        // characters wide at most against seven for the first.
        for (int i = 1; i < text.size(); ++i) {
            if (text[i] != QLatin1Char(' ') && text[i] != QChar(0x200B)) continue;
            const qreal wmax = std::max(m.horizontalAdvance(text.left(i)), m.horizontalAdvance(text.mid(i + 1)));
            if (wmax < best_width) best_width = wmax, best = i;
        }
        // The break character is dropped and replaced by a newline; if even the best split is too
        // wide, the next smaller size is tried.
        if (best > 0 && best_width <= width) return {font, text.left(best) + QLatin1Char('\n') + text.mid(best + 1), true};
    }
    return {label_font(7, box.bold), text, false};
}

void fitted_text(QPainter& p, const label_box& box, const QString& text, const QPointF& offset) {
    const fitted_label fitted = fit_label(box, text);
    p.setFont(fitted.font);
    // AlignCenter centres each line of a wrapped label both ways in the box.
    p.drawText(box.rect.translated(offset), Qt::AlignCenter, fitted.text);
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

bool save(const QImage& image, const QString& path) {
    // The destination folder is created first; the result is QImage::save's alone.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path);
}

void icon_magnifier(QPainter& p, const QPointF& c, qreal radius, qreal width) {
    QPen pen = p.pen();
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
    pen.setWidthF(width * 1.6);
    p.setPen(pen);
    // The handle starts 0.72 radius along each axis, about 1.02 radii along the diagonal, so it
    // begins at the ring; it ends 1.75 radii out on each axis and is drawn 1.6 times thicker than
    // the ring.
    const qreal d = radius * 0.72;
    p.drawLine(QPointF(c.x() + d, c.y() + d), QPointF(c.x() + radius * 1.75, c.y() + radius * 1.75));
}

void clear_disc(QPainter& p, const QPointF& c, qreal radius) {
    p.save();
    // Clear composition makes every covered pixel transparent whatever the brush colour; save and
    // restore give the caller back its pen, brush and mode.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, radius, radius);
    p.restore();
}

void magnifier_over(QPainter& p, const QPointF& c, qreal radius, qreal width, qreal clearance) {
    clear_disc(p, c, clearance);
    icon_magnifier(p, c, radius, width);
}

namespace {

// The line-art icons are designed on a 40-unit square: grid maps design units into the icon's
// rectangle, and line_art sets the painter's pen for the outlines (keeping its colour).
struct grid {
    QRectF r;
    qreal s;  // pixels per unit
    // s comes from the width alone, so the y axis uses the same scale and the rectangle's height
    // is ignored.
    explicit grid(const QRectF& rect, qreal units = 40.0) : r(rect), s(rect.width() / units) {}
    QPointF operator()(qreal x, qreal y) const { return QPointF(r.left() + x * s, r.top() + y * s); }
};

grid line_art(QPainter& p, const QRectF& r, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    const grid at(r);
    QPen pen = p.pen();
    // Pen width is given in design units: 2.2 units on an 80-pixel icon is 4.4 pixels.
    pen.setWidthF(width * at.s);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    return at;
}

// The magnifier the scan icons share, over a cleared disc so that it stays readable on the
// line art below it.
void icon_lens(QPainter& p, const grid& at, qreal x, qreal y) {
    // Ring radius 6.5 units and pen 2.4 units over a 10-unit cleared disc, leaving a margin around
    // the ring free of the line art beneath.
    magnifier_over(p, at(x, y), 6.5 * at.s, 2.4 * at.s, 10 * at.s);
}

}  // namespace

void icon_scan(QPainter& p, const QRectF& r) {
    const grid at = line_art(p, r, 2.2, Qt::SquareCap, Qt::RoundJoin);
    QPolygonF page;
    // The page outline has its top-right corner cut from (21,3) to (29,11); the polyline then
    // draws the fold.
    page << at(6, 3) << at(21, 3) << at(29, 11) << at(29, 35) << at(6, 35);
    p.drawPolygon(page);
    p.drawPolyline(QPolygonF() << at(21, 3) << at(21, 11) << at(29, 11));
    p.drawLine(at(11, 15), at(23, 15));
    p.drawLine(at(11, 21), at(20, 21));
    p.drawLine(at(11, 27), at(16, 27));
    icon_lens(p, at, 26, 26);
}

void icon_partition(QPainter& p, const QRectF& r) {
    const grid at = line_art(p, r, 2.2, Qt::SquareCap, Qt::BevelJoin);
    const qreal s = at.s;
    const QRectF disk(at(4, 4), QSizeF(32 * s, 32 * s));
    p.drawEllipse(disk);
    QColor fill = p.pen().color();
    fill.setAlpha(110);
    p.setBrush(fill);
    // Angles are in sixteenths of a degree: the wedge starts at 12 o'clock and sweeps 120 degrees
    // clockwise inside a 4-unit inset, filled with the pen colour at alpha 110.
    p.drawPie(disk.adjusted(4 * s, 4 * s, -4 * s, -4 * s), 90 * 16, -120 * 16);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disk.center(), 3 * s, 3 * s);
}

void icon_deep_scan(QPainter& p, const QRectF& r) {
    const grid at = line_art(p, r, 2.2, Qt::SquareCap, Qt::RoundJoin);
    for (int i = 0; i < 3; ++i) {
        // Three stacked diamonds at y = 9, 17 and 25, each 28 units wide and 12 tall.
        const qreal y = 9 + 8 * i;
        p.drawPolygon(QPolygonF() << at(3, y) << at(17, y - 6) << at(31, y) << at(17, y + 6));
    }
    icon_lens(p, at, 27, 27);
}

void icon_resume(QPainter& p, const QRectF& r) {
    const grid at = line_art(p, r, 2.4, Qt::RoundCap, Qt::RoundJoin);
    // A folder with an arrow coming back out of it.
    QPainterPath folder;
    folder.moveTo(at(4, 12));
    folder.lineTo(at(14, 12));
    folder.lineTo(at(17, 15));
    folder.lineTo(at(36, 15));
    folder.lineTo(at(36, 35));
    folder.lineTo(at(4, 35));
    folder.closeSubpath();
    p.drawPath(folder);
    // Upper half of the ellipse from (12,19) to (28,31), swept clockwise from its left end to its
    // right end at (28,25), where both arrowhead strokes start.
    p.drawArc(QRectF(at(12, 19), QSizeF(16 * at.s, 12 * at.s)), 180 * 16, -180 * 16);
    p.drawLine(at(28, 25), at(24, 22));
    p.drawLine(at(28, 25), at(31, 21));
}

void icon_drive(QPainter& p, const QRectF& r, const QColor& body, const QColor& light) {
    // This icon uses a 20-unit scale and sets its own pens and brushes instead of using the
    // caller's pen colour.
    const qreal s = r.width() / 20.0;
    p.setPen(QPen(body.darker(140), 1.0 * s));
    p.setBrush(vertical(r, light, body));
    const QRectF box(r.left() + 1 * s, r.top() + 5 * s, 18 * s, 11 * s);
    p.drawRoundedRect(box, 2 * s, 2 * s);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0 * s));
    p.drawLine(QPointF(box.left() + 3 * s, box.bottom() - 3.5 * s), QPointF(box.left() + 10 * s, box.bottom() - 3.5 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 230, 120));
    p.drawEllipse(QPointF(box.right() - 3.5 * s, box.bottom() - 3.5 * s), 1.4 * s, 1.4 * s);
}
