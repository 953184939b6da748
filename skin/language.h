#pragma once
// The language texts: a process-wide dictionary filled from "language.ini" at start, looked up
// by key by every page. Filled before the application object exists and only read afterwards
// (apart from the empty texts that lookups of undefined keys add); user-interface thread only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

extern std::map<QByteArray, QString> language_texts;
extern QStringList language_list;   // section names in file order, duplicates kept
extern unsigned language_index;     // position of the chosen language's section

// Reads the language file (find_data_file("language.ini")) and adds the entries of the section
// called name to language_texts; rebuilds language_list; with is_current also sets
// language_index. 0, or -1 when the file cannot be opened (nothing changes then).
int load_language(const QString& name, bool is_current);
// The same from a given file (tests).
int load_language_file(const QString& path, const QString& name, bool is_current);

// The text of the key; a key not in the dictionary is added with an empty text.
QString lookup_text(const char* key);
// The image folder code of the chosen language ("en" when no language file was read, and for
// any language whose pictures the resources do not hold).
QString language_code();
// The code of a language name as the table gives it, before the picture-folder fallback.
QString language_code_of(const QString& name);
