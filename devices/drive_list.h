#pragma once
// The physical drives, published as a process-wide list whose first entry is a blank heading
// record (the only one without geometry).
#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/device.h"

struct drive_item_s {
    QString drive_path;  // "\\.\PhysicalDrive%d"; empty in the heading record
    uint64_t size_bytes = 0;  // whole cylinders only
    std::shared_ptr<platform::disk_geometry_s> geometry;  // null only in the heading record
};
Q_DECLARE_METATYPE(drive_item_s)

// The drives as they are now, after the heading record: "\\.\PhysicalDriveN" for each disk N of
// the disk list (up to ten) that opens; one that does not is left out, the others keep their N.
// Opens the disks: any thread.
QList<drive_item_s> collect_drives();
// Replaces the published list (on the user-interface thread, or before start-up is done).
void publish_drive_list(QList<drive_item_s> drives);
// publish_drive_list(collect_drives()).
void enumerate_drives();
const QList<drive_item_s>& drive_list();
