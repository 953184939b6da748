#pragma once
// The volume a scan file belongs to: the one whose volume name equals the file's header, or the
// header plus one trailing "\" (what the writer produces from a volume name).
#include <QList>
#include <QString>

#include "devices/volume_list.h"

// Negative results of the lookup.
enum scan_file_volume_e : int {
    scan_file_volume_missing = -1,
    scan_file_volume_ambiguous = -2,  // two volumes share the GUID (cloned disks)
};

// The index in the list, or one of the negative results above.
int find_scan_file_volume(const QString& header, const QList<volume_item_s>& volumes);
