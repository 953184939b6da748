#include "devices/drive_list.h"

#include <algorithm>

#include "platform/disks.h"

namespace {

constexpr size_t max_drives = 10;  // drives 0 to 9, as many as the drive table holds

QList<drive_item_s>& published_list() {
    static auto* list = new QList<drive_item_s>;
    return *list;
}

}  // namespace

QList<drive_item_s> collect_drives() {
    QList<drive_item_s> list;
    list.append(drive_item_s{});
    // A disk that cannot be opened (no rights to it, gone) is left out and the next one keeps its
    // number: drive N is always the N-th disk of the disk list. The disk check names the missing.
    const size_t disk_count = std::min<size_t>(platform::disk_list().size(), max_drives);
    for (unsigned n = 0; n < disk_count; ++n) {
        const std::string path = platform::physical_drive_path(n);
        auto device = platform::device_open(path, platform::access_query);
        if (!device) continue;
        auto geometry = std::make_shared<platform::disk_geometry_s>();
        if (!platform::device_get_geometry(device, *geometry)) continue;
        drive_item_s item;
        item.drive_path = QString::fromStdString(path);
        item.size_bytes = static_cast<uint64_t>(geometry->cylinders) * geometry->tracks_per_cylinder *
                          geometry->sectors_per_track * geometry->bytes_per_sector;
        item.geometry = std::move(geometry);
        list.append(item);
    }
    return list;
}

void publish_drive_list(QList<drive_item_s> drives) {
    published_list() = std::move(drives);
}

void enumerate_drives() {
    publish_drive_list(collect_drives());
}

const QList<drive_item_s>& drive_list() {
    return published_list();
}
