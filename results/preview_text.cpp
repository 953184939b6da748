/*
 * Decides what the preview shows of a file: its text, from the byte-order mark or Latin-1, whether
 * its name counts as a picture, and a preview copy name built only from a short plain extension of
 * the row's name.
 */
#include "results/preview_text.h"

#include <QStringList>

QString decode_preview_text(const QByteArray& read) {
    const QByteArray bytes = read.left(8192);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size > 2 && data[0] == 0xFF && data[1] == 0xFE) {
        QString text;
        // Stepping two bytes while at + 1 < size drops a trailing odd byte: FF FE 41 00 42 00
        // gives "AB", and a seventh byte would be left out.
        for (qsizetype at = 2; at + 1 < size; at += 2) {
            // Little-endian: the low byte comes first, so 41 00 is U+0041.
            char16_t unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
            if (unit == 0) break;
            text.append(QChar(unit));
        }
        return text;
    }
    // With only the three mark bytes read, this test fails and the bytes fall through to Latin-1.
    if (size > 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        QByteArray body = bytes.mid(3);
        qsizetype zero = body.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? body : body.left(zero));
    }
    qsizetype zero = bytes.indexOf('\0');
    // Latin-1 maps every byte to one character, so this branch always yields text up to the first
    // zero byte.
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

bool is_picture_name(const QString& name) {
    // The four-character tests are as old as the page; ".tif" and "webp" are names the carver gives.
    static const QStringList extensions{".bmp", ".gif", ".jpg", "jpeg", ".png", ".pbm", ".pgm", ".ppm",
                                        "tiff", ".xbm", ".xpm", ".tif", "webp"};
    // Only the last four characters are compared, so "a.JPEG" matches "jpeg" and "a.webp" matches
    // "webp".
    return extensions.contains(name.right(4).toLower());
}

QString preview_file_name(const QString& row_name) {
    const qsizetype dot = row_name.lastIndexOf('.');
    // "a.tar.gz" gives "preview.gz"; a name with no dot gives "preview".
    if (dot < 0) return "preview";
    const QString extension = row_name.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 8) return "preview";
    for (QChar c : extension)
        if (c.unicode() > 127 || !c.isLetterOrNumber()) return "preview";
    return "preview." + extension;
}
