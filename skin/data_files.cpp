/*
 * Resolves shipped data files and the settings file to absolute paths, leaving the search and
 * location rules to the platform layer.
 */
#include "skin/data_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/data_files.h"
#include "platform/trace.h"
#include "platform/user_files.h"

QString find_data_file(const QString& name) {
    const std::string found = platform::find_data_file(name.toStdString());
    if (found.empty()) return QDir::current().absoluteFilePath(name);
    return QFileInfo(QString::fromStdString(found)).absoluteFilePath();
}

QString settings_file_path() {
    const auto location = platform::settings_location("Tarnwell.ini");
    // An unusable location gives an empty path and traces why.
    if (!location.usable) {
        platform::tracef("settings kept for this run only: %s\n", location.why.c_str());
        return {};
    }
    // A relative location is made absolute against the current folder.
    const QString path = QDir::current().absoluteFilePath(QString::fromStdString(location.path));
    // The configuration folder may not exist yet; made (and handed to the user) before QSettings writes.
    platform::make_folders(QFileInfo(path).absolutePath().toStdString());
    return path;
}
