/*
 * Checks a chosen output place against the disks being read and against what the platform reports:
 * a recovery folder must not hold any of those disks and must take a new file, and a scan file
 * must not be one of those disks and must not replace an existing file unless asked.
 */
#include "results/output_checks.h"

#include <QFile>
#include <string>
#include <vector>

#include "platform/disks.h"
#include "platform/output_file.h"
#include "platform/volumes.h"

namespace {

// Every disk of the disk list, and the device nodes of their volumes (a partition such as
// /dev/sdb1 is a disk being read too).
std::vector<std::string> disks_being_read() {
    // The disk list comes first, then each volume device name without a '#', so the first match
    // found below is a disk when both match.
    std::vector<std::string> paths = platform::disk_list();
    for (const auto& volume : platform::volume_snapshot())
        if (volume.device_name.find('#') == std::string::npos) paths.push_back(volume.device_name);
    return paths;
}

std::string native(const QString& path) {
    // Turns the path into the local 8-bit file-name encoding, the std::string form the platform
    // calls take.
    return QFile::encodeName(path).toStdString();
}

}  // namespace

QString target_disk_problem(const QString& target) {
    // The first disk found inside target decides the message; an empty disk list lets every target
    // pass.
    for (const auto& disk : disks_being_read())
        if (platform::folder_holds(native(target), disk))
            return target + " holds " + QString::fromStdString(disk) +
                   ", a disk being read; choose a folder that holds no disk image";
    return {};
}

QString target_write_problem(const QString& target) {
    std::string reason;
    // The platform fills reason only on failure, and the message carries it as given.
    if (!platform::folder_writable(native(target), reason))
        return "cannot write in " + target + ": " + QString::fromStdString(reason);
    return {};
}

QString save_file_problem(const QString& path, bool replace) {
    // This comes before the existence test, so a path that is a disk being read is refused even
    // with replace true.
    for (const auto& disk : disks_being_read())
        if (platform::same_file(native(path), disk))
            return path + " is " + QString::fromStdString(disk) + ", a disk being read; it is never overwritten";
    // With replace true an existing path passes; with false it is refused.
    if (platform::path_exists(native(path)) && !replace)
        return path + " exists already";
    return {};
}
