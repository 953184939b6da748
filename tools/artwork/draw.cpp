#include "draw.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainterPath>

QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QFont label_font(int pixel_size, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void fitted_text(QPainter& p, const QRectF& rect, const QString& text, int pixel_size, bool bold, bool may_wrap) {
    for (int size = pixel_size; size >= 7; --size) {
        const QFont font = label_font(size, bold);
        const QFontMetricsF m(font);
        if (m.horizontalAdvance(text) <= rect.width()) {
            p.setFont(font);
            p.drawText(rect, Qt::AlignCenter, text);
            return;
        }
        const int space = text.indexOf(QLatin1Char(' '));
        if (may_wrap && space > 0 && 2 * m.height() <= rect.height()) {
            // Break at the space that balances the two lines best.
            int best = -1;
            qreal best_width = 1e9;
            for (int i = 0; i < text.size(); ++i) {
                if (text[i] != QLatin1Char(' ')) continue;
                const qreal wmax = std::max(m.horizontalAdvance(text.left(i)), m.horizontalAdvance(text.mid(i + 1)));
                if (wmax < best_width) best_width = wmax, best = i;
            }
            if (best > 0 && best_width <= rect.width()) {
                p.setFont(font);
                p.drawText(rect, Qt::AlignCenter, text.left(best) + QLatin1Char('\n') + text.mid(best + 1));
                return;
            }
        }
    }
    p.setFont(label_font(7, bold));
    p.drawText(rect, Qt::AlignCenter, text);
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

bool save(const QImage& image, const QString& path) {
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
    const qreal d = radius * 0.72;
    p.drawLine(QPointF(c.x() + d, c.y() + d), QPointF(c.x() + radius * 1.75, c.y() + radius * 1.75));
}

// Clears a disc so that the magnifier drawn over line art stays readable.
static void clear_disc(QPainter& p, const QPointF& c, qreal radius) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, radius, radius);
    p.restore();
}

void icon_scan(QPainter& p, const QRectF& r) {
    const qreal s = r.width() / 40.0;
    QPen pen = p.pen();
    pen.setWidthF(2.2 * s);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    QPolygonF page;
    page << at(6, 3) << at(21, 3) << at(29, 11) << at(29, 35) << at(6, 35);
    p.drawPolygon(page);
    p.drawPolyline(QPolygonF() << at(21, 3) << at(21, 11) << at(29, 11));
    p.drawLine(at(11, 15), at(23, 15));
    p.drawLine(at(11, 21), at(20, 21));
    p.drawLine(at(11, 27), at(16, 27));
    clear_disc(p, at(26, 26), 10 * s);
    icon_magnifier(p, at(26, 26), 6.5 * s, 2.4 * s);
}

void icon_partition(QPainter& p, const QRectF& r) {
    const qreal s = r.width() / 40.0;
    QPen pen = p.pen();
    pen.setWidthF(2.2 * s);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF disk(r.left() + 4 * s, r.top() + 4 * s, 32 * s, 32 * s);
    p.drawEllipse(disk);
    QColor fill = pen.color();
    fill.setAlpha(110);
    p.setBrush(fill);
    p.drawPie(disk.adjusted(4 * s, 4 * s, -4 * s, -4 * s), 90 * 16, -120 * 16);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disk.center(), 3 * s, 3 * s);
}

void icon_deep_scan(QPainter& p, const QRectF& r) {
    const qreal s = r.width() / 40.0;
    QPen pen = p.pen();
    pen.setWidthF(2.2 * s);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + (9 + 8 * i) * s;
        QPolygonF layer;
        layer << QPointF(r.left() + 3 * s, y) << QPointF(r.left() + 17 * s, y - 6 * s)
              << QPointF(r.left() + 31 * s, y) << QPointF(r.left() + 17 * s, y + 6 * s);
        p.drawPolygon(layer);
    }
    clear_disc(p, QPointF(r.left() + 27 * s, r.top() + 27 * s), 10 * s);
    icon_magnifier(p, QPointF(r.left() + 27 * s, r.top() + 27 * s), 6.5 * s, 2.4 * s);
}

void icon_resume(QPainter& p, const QRectF& r) {
    const qreal s = r.width() / 40.0;
    QPen pen = p.pen();
    pen.setWidthF(2.4 * s);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A folder with an arrow coming back out of it.
    QPainterPath folder;
    folder.moveTo(r.left() + 4 * s, r.top() + 12 * s);
    folder.lineTo(r.left() + 14 * s, r.top() + 12 * s);
    folder.lineTo(r.left() + 17 * s, r.top() + 15 * s);
    folder.lineTo(r.left() + 36 * s, r.top() + 15 * s);
    folder.lineTo(r.left() + 36 * s, r.top() + 35 * s);
    folder.lineTo(r.left() + 4 * s, r.top() + 35 * s);
    folder.closeSubpath();
    p.drawPath(folder);
    p.drawArc(QRectF(r.left() + 12 * s, r.top() + 19 * s, 16 * s, 12 * s), 180 * 16, -180 * 16);
    p.drawLine(QPointF(r.left() + 28 * s, r.top() + 25 * s), QPointF(r.left() + 24 * s, r.top() + 22 * s));
    p.drawLine(QPointF(r.left() + 28 * s, r.top() + 25 * s), QPointF(r.left() + 31 * s, r.top() + 21 * s));
}

void icon_drive(QPainter& p, const QRectF& r, const QColor& body, const QColor& light) {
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
