#pragma once
// What the preview shows of a file that is not a picture, and which names are pictures.
#include <QByteArray>
#include <QString>

// The text of at most the first 8192 bytes: after FF FE (more than 2 bytes read) UTF-16
// little-endian, after EF BB BF (more than 3 bytes read) UTF-8, else Latin-1; up to the first
// zero byte (zero unit for UTF-16), never past the bytes read.
QString decode_preview_text(const QByteArray& bytes);

// True when the name's last four characters, in lower case, are a picture extension.
bool is_picture_name(const QString& name);

// The name of the preview copy of a row: "preview" and the row's extension when it is short and
// plain (letters and digits), so that no name from a disk can point outside the preview folder.
QString preview_file_name(const QString& row_name);
