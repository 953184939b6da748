#pragma once
// The program's pictures at the screen's resolution. The artwork comes in two scales: "name.png"
// and "name@2x.png" (Qt's naming), the second drawn at twice the pixels. Where the device pixel
// ratio is above 1, the "@2x" picture is loaded in place of the plain one and keeps the plain
// one's size in logical units, so it draws crisp at 200 % scaling. QIcon and style sheets
// (border-image) pick the variant by themselves; a plain QPixmap(path) does not.
#include <QPixmap>
#include <QString>

QPixmap skin_pixmap(const QString& path);
