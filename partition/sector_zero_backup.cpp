#include "partition/sector_zero_backup.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>


QString default_backup_file(const QString& device, const QDateTime& when) {
    QString name = QFileInfo(device).fileName();
    name.replace('#', '-');
    if (name.isEmpty()) name = QStringLiteral("disk");
    return QStringLiteral("sector0-%1-%2.bin").arg(name, when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool save_sector_zero(const QString& path, const mbr_sector& sector, std::string& error) {
    // NewOnly: created with O_EXCL, so an existing file (or a link to one) is never touched.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    const auto written = file.write(reinterpret_cast<const char*>(sector.data()), static_cast<qint64>(sector.size()));
    if (written != static_cast<qint64>(sector.size()) || !file.flush()) {
        error = file.errorString().toStdString();
        return false;
    }
    file.close();
    return true;
}

std::optional<mbr_sector> load_sector_zero(const QString& path, std::string& error) {
    if (!QFileInfo(path).isFile()) {
        error = "not a file";
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(mbr_sector_bytes + 1);
    // A wiped sector 0 is saved as it was, so the signature is not asked for.
    if (bytes.size() != static_cast<qsizetype>(mbr_sector_bytes)) {
        error = "not a saved sector 0 (512 bytes)";
        return std::nullopt;
    }
    mbr_sector sector{};
    std::memcpy(sector.data(), bytes.constData(), sector.size());
    return sector;
}
