/*
 * Keeps the settings in process-wide globals: load_settings opens the store, reads both values and
 * settles the language, and save_settings writes them back through the same store, opening it
 * first when load_settings never ran.
 */
#include "skin/settings.h"

#include "skin/data_files.h"
#include "skin/language.h"
#include "platform/user_files.h"

QSettings* settings_store = nullptr;
QString recovery_folder;
QString language_name;

QString first_start_language(int value) {
    static const char* const names[] = {
        "English", "Deutsch", "Español", "Français", "Italiano",
        "日本語", "简体中文", "繁體中文", "Nederlands", "Português",
    };
    // Values outside 1..10 give an empty name, which load_settings treats as no first-start
    // choice.
    if (value < 1 || value > 10) return {};
    return QString::fromUtf8(names[value - 1]);
}

namespace {

QSettings* open_settings_store() {
    const QString path = settings_file_path();
    // An empty path falls back to an INI store in user scope under an empty application name.
    if (path.isEmpty()) return new QSettings(QSettings::IniFormat, QSettings::UserScope, QString());
    return new QSettings(path, QSettings::IniFormat);
}

// A root run for a user leaves the settings file that user's (QSettings writes a new file).
void write_settings() {
    // A store with no file name or one that cannot be written is left alone; otherwise sync puts
    // the file on disk before it is handed over.
    if (settings_store->fileName().isEmpty() || !settings_store->isWritable()) return;
    settings_store->sync();
    platform::hand_over_existing_file(settings_store->fileName().toStdString());
}

}  // namespace

void load_settings() {
    // Deleting first lets a repeated call replace the store without leaking the old one.
    delete settings_store;
    settings_store = open_settings_store();
    recovery_folder = settings_store->value(QStringLiteral("recovery_folder")).toString();
    language_name = settings_store->value(QStringLiteral("language")).toString();
    if (language_name.isEmpty()) {
        const QSettings first_start(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwell_Init"));
        bool ok = false;
        const int value = first_start.value(QStringLiteral("language")).toInt(&ok);
        language_name = ok ? first_start_language(value) : QString();
        if (!language_name.isEmpty()) {
            // The first-start choice is copied into the settings file, so later starts find it
            // there and skip the first-start lookup.
            settings_store->setValue(QStringLiteral("language"), language_name);
            write_settings();
        } else {
            language_name = QStringLiteral("English");
        }
    }
    // English goes first and the chosen language over it, so a key the chosen section lacks keeps
    // its English text.
    load_language(QStringLiteral("English"), false);
    load_language(language_name, true);
}

void save_settings() {
    if (!settings_store) settings_store = open_settings_store();
    settings_store->setValue(QStringLiteral("recovery_folder"), recovery_folder);
    settings_store->setValue(QStringLiteral("language"), language_name);
    write_settings();
}
