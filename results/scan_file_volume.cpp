#include "results/scan_file_volume.h"

#include "platform/volumes.h"

int find_scan_file_volume(const QString& header, const QList<volume_item_s>& volumes) {
    if (header.isEmpty()) return scan_file_volume_missing;
    int found = scan_file_volume_missing;
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const QString& name = volumes[i].volume_name;
        if (name.isEmpty()) continue;
        if (name != header && name != header + "\\") continue;
        if (found >= 0) return scan_file_volume_ambiguous;
        found = static_cast<int>(i);
    }
    // Cloned disks: each volume now carries a name of its own, and the name the file holds is
    // the one they shared.
    if (found < 0 && platform::volume_name_is_ambiguous(header.toStdString())) return scan_file_volume_ambiguous;
    return found;
}
