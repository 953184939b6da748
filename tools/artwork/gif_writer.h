#pragma once
// A minimal animated GIF writer (Qt reads GIF but cannot write it): one global colour table,
// LZW-compressed frames, endless loop.
#include <QImage>
#include <QList>
#include <QString>

// Frames must all have the same size; they are mapped to the given colour table (at most 256
// entries). delay_cs: the time each frame shows, in hundredths of a second.
bool write_gif(const QString& path, const QList<QImage>& frames, const QList<QRgb>& colours, int delay_cs);
