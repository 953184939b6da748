#pragma once
// Shared painting helpers of the artwork generator.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

// A transparent ARGB image of the size.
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
