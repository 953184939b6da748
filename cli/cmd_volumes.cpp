// tarnwell volumes: the volume list, without its heading record.
#include <QJsonArray>
#include <QJsonObject>

#include "cli/command.h"
#include "cli/output.h"
#include "devices/volume_list.h"
#include "platform/volumes.h"

#include <cstdio>

namespace {

// Partitions that run past the end of their disk are listed, and said to be cut short.
void warn_cut_short(const QList<volume_item_s>& volumes) {
    // Index 0 of the volume list is the heading record, so this loop and the two in run_volumes
    // start at 1; i is the number the user passes as VOL.
    for (qsizetype i = 1; i < volumes.size(); ++i) {
        platform::volume_info_s info;
        // A volume the platform layer cannot find is skipped without a word; only a nonzero
        // missing_bytes gives a warning.
        if (!platform::find_volume(volumes[i].volume_name.toStdString(), info) || info.missing_bytes == 0) continue;
        std::fprintf(stderr, "tarnwell: warning: volume %lld (%s) runs past the end of its disk; %s of it are missing\n",
                     static_cast<long long>(i), volumes[i].device_name.toLocal8Bit().constData(),
                     format_size(info.missing_bytes).toLocal8Bit().constData());
    }
}

}  // namespace

int run_volumes(const arguments_s& arguments) {
    // The list is filled afresh before it is read, and the warnings go to standard error first, so
    // standard output carries only the JSON or the table.
    enumerate_volumes();
    const auto& volumes = volume_list();
    warn_cut_short(volumes);
    if (arguments.flag("--json")) {
        QJsonArray array;
        for (qsizetype i = 1; i < volumes.size(); ++i) {
            const auto& volume = volumes[i];
            QJsonObject object;
            // The index is the same list position the text table shows in its # column, so either
            // output names a volume for scan or recover.
            object["index"] = static_cast<qint64>(i);
            object["device_name"] = volume.device_name;
            object["volume_name"] = volume.volume_name;
            object["label"] = volume.label;
            object["file_system"] = volume.file_system;
            object["path"] = volume.path;
            // Byte counts are cast to qint64 because QJsonValue has no constructor for an unsigned
            // 64-bit number.
            object["total_bytes"] = static_cast<qint64>(volume.total_bytes);
            object["free_bytes"] = static_cast<qint64>(volume.free_bytes);
            object["disk_number"] = volume.disk_number;
            object["partition_number"] = volume.partition_number;
            array.append(object);
        }
        print_json(array);
        return exit_ok;
    }
    text_table table({"#", "File system", "Label", "Size", "Free", "Disk", "Part", "Path", "Volume"});
    for (qsizetype i = 1; i < volumes.size(); ++i) {
        const auto& volume = volumes[i];
        // An empty file system or label shows as a dash so no column is blank; add_row escapes
        // every cell before printing.
        table.add_row({QString::number(i), volume.file_system.isEmpty() ? "-" : volume.file_system,
                       volume.label.isEmpty() ? "-" : volume.label, format_size(volume.total_bytes),
                       format_size(volume.free_bytes), QString::number(volume.disk_number),
                       QString::number(volume.partition_number), volume.path, volume.volume_name});
    }
    table.print();
    return exit_ok;
}
