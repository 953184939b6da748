#pragma once
// The painted progress bar of the partition and recovery pages: a background colour, a fill
// textured with an image up to the fraction `value`, and the percentage centred on it.
#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPixmap>

class QPainter;

class progress_bar_c : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the fill image, keeps the background colour and sets value to 0.
    void init_bar(const QString& image_path, const QColor& colour);
    void paint_bar(QPainter& painter, const QRect& rect) const;

    QPixmap bar_pixmap;
    QBrush bar_brush;
    QColor background;
    double value = 0;  // 0 to 1
};
