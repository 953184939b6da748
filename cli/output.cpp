/*
 * Renders command results: JSON documents written indented to standard output, and text tables
 * whose cells are escaped and padded. escaped_text decides per UTF-16 unit whether to keep a
 * character or replace it with a visible escape; add_row applies it to every cell, while the
 * heading row given to the constructor is kept as it is.
 */
#include "cli/output.h"

#include <QJsonDocument>
#include <cstdio>

namespace {

// Escapes C0 and C1 controls, line and paragraph separators, and the embedding, override and
// isolate marks U+202A to U+202E and U+2066 to U+2069.
bool needs_escape(QChar c) {
    const auto category = c.category();
    const char16_t unit = c.unicode();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

}  // namespace

QString escaped_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!needs_escape(c))
            out += c;
        else if (c.unicode() < 0x100)
            out += QString::asprintf("\\x%02x", c.unicode());
        else
            out += QString::asprintf("\\u%04x", c.unicode());
    }
    return out;
}

void print_json(const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

void print_json(const QJsonArray& array) {
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

text_table::text_table(QStringList headings) {
    rows_.push_back(std::move(headings));
}

void text_table::add_row(QStringList cells) {
    for (QString& cell : cells) cell = escaped_text(cell);
    rows_.push_back(std::move(cells));
}

void text_table::print() const {
    std::vector<qsizetype> widths;
    for (const auto& row : rows_)
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Widths grow as rows are seen, so a row with more cells than the heading adds
            // columns; width is counted in UTF-16 units of the escaped text.
            if (static_cast<size_t>(i) >= widths.size()) widths.push_back(0);
            widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], row[i].size());
        }
    for (const auto& row : rows_) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            // The last cell of a row is not padded, so lines carry no trailing spaces.
            line += i + 1 < row.size() ? row[i].leftJustified(widths[static_cast<size_t>(i)]) : row[i];
        }
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
}
