#pragma once
// A minimal animated GIF writer (Qt reads GIF but cannot write it): one global colour table,
// LZW-compressed frames, endless loop.
#include <QImage>
#include <QList>
#include <QString>

// Frames must all have the same size; they are mapped to the given colour table (at most 256
// entries). delay_cs: the time each frame shows, in hundredths of a second. masks (when given,
// one per frame): where a mask's alpha is below one half the pixel is transparent (index
// transparent of the table), and each frame replaces the last whole.
bool write_gif(const QString& path, const QList<QImage>& frames, const QList<QRgb>& colours, int delay_cs,
               const QList<QImage>& masks = {}, int transparent = 0);
