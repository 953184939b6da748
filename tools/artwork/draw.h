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
// Draws text centred in rect, shrinking the font until it fits the width (and wrapping onto
// two lines first when allowed and needed).
void fitted_text(QPainter& p, const QRectF& rect, const QString& text, int pixel_size, bool bold, bool may_wrap);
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
