/*
 * Saves sector 0 of a drive to a file of its own and reads such a file back. default_backup_file
 * proposes the name, save_sector_zero writes through the platform output file, and
 * load_sector_zero accepts only a file that holds exactly one 512-byte sector.
 */
#include "partition/sector_zero_backup.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "platform/output_file.h"

QString default_backup_file(const QString& device, const QDateTime& when) {
    QString name = QFileInfo(device).fileName();
    // Each '#' in the base name becomes '-'. A base name that comes out empty, as for a path
    // ending in '/', is replaced by "disk".
    name.replace('#', '-');
    if (name.isEmpty()) name = QStringLiteral("disk");
    return QStringLiteral("sector0-%1-%2.bin").arg(name, when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool save_sector_zero(const QString& path, const mbr_sector& sector, std::string& error) {
    platform::output_file_c file;
    if (!file.create(path.toStdString()) || !file.write(sector.data(), sector.size()) || !file.commit()) {
        error = path.toStdString() + ": " + platform::output_reason(file.error());
        return false;
    }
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
    // One byte more than a sector is asked for so that a longer file can be told apart: 513 bytes
    // read fails the size test just as a short file does.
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
