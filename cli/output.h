#pragma once
// Result output: JSON documents and plain text tables on standard output.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

// Text for a terminal: control characters, line and paragraph separators and direction
// overrides from a name on the disk become visible escapes ("\x1b", "\u202e"), so a crafted name
// can neither recolour the terminal nor forge lines.
QString escaped_text(const QString& text);

void print_json(const QJsonObject& object);
void print_json(const QJsonArray& array);

// A text table with a heading row; columns are padded to their widest cell, cells escaped.
class text_table {
public:
    explicit text_table(QStringList headings);
    void add_row(QStringList cells);
    void print() const;

private:
    std::vector<QStringList> rows_;
};
