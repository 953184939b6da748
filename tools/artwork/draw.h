#pragma once
// Shared painting helpers of the artwork generator.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

// The scale the pictures are being drawn at: 1, or 2 for the "@2x" variants that Qt picks on
// screens of device pixel ratio 2. Every picture is drawn in the same logical coordinates at
// both scales; only the pixel grid differs.
extern int artwork_scale;

// A transparent ARGB image of the logical size, artwork_scale pixels per unit (its device pixel
// ratio says so, and painters on it draw in logical units).
QImage blank(int w, int h);
// The label font: DejaVu Sans with a CJK fallback, at the pixel size.
QFont label_font(int pixel_size, bool bold);
// Where a label is painted in its picture and how: the font's pixel size it is designed for, and
// whether it may break onto two lines.
struct label_box {
    QRectF rect;
    int pixel_size;
    bool bold;
    bool may_wrap;
};

// How a text fits its box: the largest size from the box's own down to 7 pixels at which it
// fits the width, on one line or (when the box allows it and two lines fit its height) broken
// at the space or zero-width space that balances the two lines best. `text` holds the line break; `fits` is false
// when even 7 pixels is too wide (the label is then drawn at 7 pixels all the same).
struct fitted_label {
    QFont font;
    QString text;
    bool fits;
};
fitted_label fit_label(const label_box& box, const QString& text);

// Draws text centred in the box (moved by offset), fitted as fit_label says.
void fitted_text(QPainter& p, const label_box& box, const QString& text, const QPointF& offset = QPointF());
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom);
bool save(const QImage& image, const QString& path);

// Line-art icons in a square, drawn with the painter's pen colour.
void icon_scan(QPainter& p, const QRectF& r);
void icon_partition(QPainter& p, const QRectF& r);
void icon_deep_scan(QPainter& p, const QRectF& r);
void icon_resume(QPainter& p, const QRectF& r);
void icon_drive(QPainter& p, const QRectF& r, const QColor& body, const QColor& light);
void icon_magnifier(QPainter& p, const QPointF& centre, qreal radius, qreal width);
// Clears a disc to transparency (under a magnifier drawn over line art).
void clear_disc(QPainter& p, const QPointF& centre, qreal radius);
// A magnifier over a cleared disc of the given radius, so that it stays readable.
void magnifier_over(QPainter& p, const QPointF& centre, qreal radius, qreal width, qreal clearance);
