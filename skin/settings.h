#pragma once
// The settings file "Tarnwell.ini" (INI format, current folder) and the first-start language.
#include <QSettings>
#include <QString>

extern QSettings* settings_store;  // opened once by load_settings, alive for the whole run
extern QString recovery_folder;    // read at start, written back unchanged
extern QString language_name;      // the chosen language's section name

// Reads the settings, settles the language (settings file, else the first-start value of
// QSettings "Tarnwell_Init" in native format, else English) and loads English, then the chosen
// language over it. Runs before the application object exists.
void load_settings();
// Writes "recovery_folder" and "language" and flushes the file.
void save_settings();

// The language name of a first-start value 1..10, or an empty string.
QString first_start_language(int value);
