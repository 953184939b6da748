#include "skin/language.h"

#include <QDir>
#include <QFile>

#include "skin/data_files.h"
#include "skin/language_file.h"
#include "skin/language_keys.h"
#include "platform/trace.h"

std::map<QByteArray, QString> language_texts;
QStringList language_list;
unsigned language_index = 0;

namespace {

QString decode_value(std::string_view raw) {
    QByteArray value(raw.data(), qsizetype(raw.size()));
    value.replace("\\t", "\t");
    value.replace("\\n", "\n");
    return QString::fromUtf8(value);
}

// Reads the file in pieces of at most line_piece bytes, each ending at a line feed or at the
// limit, as a C line reader with a 2,048-byte buffer would; f(piece) for each.
template <typename F>
void for_each_piece(QFile& file, F&& f) {
    const QByteArray all = file.readAll();
    std::string_view rest(all.constData(), size_t(all.size()));
    // Some editors write a byte-order mark; it must not hide the first section header.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    while (!rest.empty()) {
        size_t len = std::min(rest.size(), language_file::line_piece);
        const size_t lf = rest.substr(0, len).find('\n');
        if (lf != std::string_view::npos) len = lf + 1;
        f(rest.substr(0, len));
        rest.remove_prefix(len);
    }
}

}  // namespace

int load_language_file(const QString& path, const QString& name, bool is_current) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    language_list.clear();
    bool selected = false;
    for_each_piece(file, [&](std::string_view line) {
        if (auto header = language_file::match_header(line)) {
            const QString section = QString::fromUtf8(header->data(), qsizetype(header->size()));
            language_list.append(section);
            if (selected) {
                selected = false;  // a section right after the chosen one is never chosen
            } else if (section == name) {
                selected = true;
                if (is_current) language_index = unsigned(language_list.size() - 1);
            }
            return;
        }
        if (!selected) return;
        if (auto entry = language_file::match_entry(line))
            language_texts[QByteArray(entry->key.data(), qsizetype(entry->key.size()))] = decode_value(entry->value);
    });
    return 0;
}

int load_language(const QString& name, bool is_current) {
    const QString path = find_data_file(QStringLiteral("language.ini"));
    const int result = load_language_file(path, name, is_current);
    platform::tracef("language file %s: %s, %zu keys\n", path.toLocal8Bit().constData(),
                     result == 0 ? name.toUtf8().constData() : "not readable", language_texts.size());
    return result;
}

QString lookup_text(const char* key) {
    const QByteArray k(key);
    report_if_unknown_key(k);
    return language_texts[k];
}

QString language_code_of(const QString& name) {
    static const std::pair<const char*, const char*> codes[] = {
        {"Deutsch", "de"}, {"Français", "fr"}, {"Español", "es"}, {"简体中文", "cn"},
        {"繁體中文", "hk"}, {"Italiano", "it"}, {"日本語", "jp"}, {"Português", "pt"},
        {"Nederlands", "nl"}, {"العربية", "ar"},
    };
    for (const auto& [language, code] : codes)
        if (name.compare(QString::fromUtf8(language), Qt::CaseInsensitive) == 0) return QString::fromLatin1(code);
    return QStringLiteral("en");
}

QString language_code() {
    if (language_index >= unsigned(language_list.size())) return QStringLiteral("en");
    const QString code = language_code_of(language_list.at(qsizetype(language_index)));
    // A code without a picture folder would leave the home page and the mode buttons blank.
    if (!QDir(QStringLiteral(":/images/multilang/") + code).exists()) return QStringLiteral("en");
    return code;
}
