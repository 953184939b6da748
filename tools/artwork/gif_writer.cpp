/*
 * Writes an animated GIF89a file: a header with a global palette built from the given colours, one
 * application block, then for each frame a control extension, an image descriptor covering the
 * whole canvas and LZW-coded palette indexes. Frames are mapped to the palette by Qt's conversion.
 * Optional masks replace pixels whose mask alpha is under 128 with the transparent index. lzw
 * builds each frame's code stream, and bit_writer packs it into bytes.
 */
#include "gif_writer.h"

#include <QFile>
#include <map>

namespace {

struct bit_writer {
    QByteArray bytes;
    uint32_t acc = 0;
    int bits = 0;
    void put(uint32_t code, int width) {
        // Codes are packed least significant bit first; after each put, fewer than 8 bits stay
        // pending in acc.
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        if (bits > 0) bytes.append(char(acc & 0xff));
        acc = 0;
        bits = 0;
    }
};

QByteArray lzw(const QByteArray& pixels, int min_code_size) {
    // The two reserved codes follow the pixel values: min_code_size 2 gives clear 4, end 5, new
    // strings from 6, and 3-bit codes to start.
    const uint32_t clear = 1u << min_code_size, end = clear + 1;
    bit_writer out;
    // Maps a known string's code plus one more byte to the code of the longer string, so each hit
    // extends the current match by one pixel.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = end + 1;
    int width = min_code_size + 1;
    out.put(clear, width);
    // pixels[0] is read unconditionally, so the input must hold at least one pixel.
    uint32_t prefix = uint8_t(pixels[0]);
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const uint8_t c = uint8_t(pixels[i]);
        auto it = table.find({prefix, c});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        out.put(prefix, width);
        // Codes never exceed 12 bits: once 4096 codes are in use, a clear code is sent and the
        // table and width start over.
        if (next < 4096) {
            table[{prefix, c}] = next++;
            if (next > (1u << width) && width < 12) ++width;
        } else {
            out.put(clear, width);
            table.clear();
            next = end + 1;
            width = min_code_size + 1;
        }
        prefix = c;
    }
    out.put(prefix, width);
    out.put(end, width);
    out.flush();
    return out.bytes;
}

void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

}  // namespace

bool write_gif(const QString& path, const QList<QImage>& frames, const QList<QRgb>& colours, int delay_cs,
               const QList<QImage>& masks, int transparent) {
    if (frames.isEmpty() || colours.isEmpty() || colours.size() > 256) return false;
    if (!masks.isEmpty() && (masks.size() != frames.size() || transparent < 0 || transparent >= colours.size()))
        return false;
    const int w = frames[0].width(), h = frames[0].height();
    // The smallest bit count whose power of two holds every colour: 5 colours give 3 bits and a
    // table of 8 entries, the last three written as black.
    int bits = 1;
    while ((1 << bits) < colours.size()) ++bits;
    QByteArray b("GIF89a");
    put16(b, w);
    put16(b, h);
    b.append(char(0x80 | ((bits - 1) << 4) | (bits - 1)));
    b.append(char(0));
    b.append(char(0));
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < colours.size() ? colours[i] : 0;
        b.append(char(qRed(c)));
        b.append(char(qGreen(c)));
        b.append(char(qBlue(c)));
    }
    b.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (qsizetype f = 0; f < frames.size(); ++f) {
        // ThresholdDither maps each pixel to a palette colour without dithering. w and h come from
        // the first frame, so every frame is taken to have its size.
        QImage indexed = frames[f].convertToFormat(QImage::Format_Indexed8, colours.toVector(), Qt::ThresholdDither);
        const bool masked = !masks.isEmpty();
        if (masked) {
            const QImage mask = masks[f].convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (qAlpha(mask.pixel(x, y)) < 128) indexed.setPixel(x, y, uint(transparent));
        }
        // Not masked: each frame is left in place; masked: restored to the background (cleared)
        // before the next, with the transparent index flagged.
        b.append(masked ? "\x21\xf9\x04\x09" : "\x21\xf9\x04\x04", 4);
        put16(b, delay_cs);
        b.append(char(masked ? transparent : 0));
        b.append(char(0));
        b.append(char(0x2c));
        put16(b, 0);
        put16(b, 0);
        put16(b, w);
        put16(b, h);
        b.append(char(0));
        QByteArray pixels;
        pixels.reserve(qsizetype(w) * h);
        for (int y = 0; y < h; ++y) pixels.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), w);
        // The code size is at least 2, even for a two-colour palette, as the GIF format requires.
        const int min_code = std::max(2, bits);
        b.append(char(min_code));
        const QByteArray data = lzw(pixels, min_code);
        // The code stream goes out in sub-blocks of at most 255 bytes, each preceded by its
        // length, and a zero byte ends the frame's data.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - i);
            b.append(char(n));
            b.append(data.mid(i, n));
        }
        b.append(char(0));
    }
    b.append(char(0x3b));
    QFile file(path);
    // False when the file cannot be opened or not every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
}
