/*
 * Uses a translated help page only when the language index is valid, its code is not "en" and the
 * file exists; otherwise English.
 */
#include "skin/help_file.h"

#include <QFileInfo>

#include "skin/data_files.h"
#include "skin/language.h"

QString help_file_path() {
    if (language_index < unsigned(language_list.size())) {
        const QString code = language_code_of(language_list.at(qsizetype(language_index)));
        if (code != QLatin1String("en")) {
            const QString own = find_data_file(QStringLiteral("help_%1.html").arg(code));
            if (QFileInfo(own).isFile()) return own;
        }
    }
    return find_data_file(QStringLiteral("help.html"));
}
