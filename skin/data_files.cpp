#include "skin/data_files.h"

#include <QDir>
#include <QFileInfo>

QString find_data_file(const QString& name) {
    const QString here = QDir::current().absoluteFilePath(name);
    if (QFileInfo::exists(here)) return here;
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) {
        const QString beside = QFileInfo(target).absoluteDir().absoluteFilePath(name);
        if (QFileInfo::exists(beside)) return beside;
    }
    return here;
}

QString settings_file_path() {
    return QDir::current().absoluteFilePath(QStringLiteral("Tarnwell.ini"));
}
