/*
 * Probes a volume with each engine's own reader before a scan and turns a failure into a sentence
 * for the user. The FAT and exFAT checks first locate the volume's disk, partition and start
 * sector, with the drive table opened once per process. The carving check only opens and closes
 * the device. The NTFS check starts and then cleans up an NTFS scan in a zeroed context buffer.
 */
#include "results/volume_checks.h"

#include "calloway/calloway.h"
#include "disk/exfat_reader.h"
#include "disk/fat_reader.h"
#include "disk/fat_slots.h"
#include "disk/sector_device.h"
#include "engines/ntfs_recovery.h"
#include "vessor/vessor.h"

#include <vector>

namespace {

// The sector device layer's drive table, opened once for the run.
void open_drive_table() {
    // A function-local static is initialized once even when several checking threads get here
    // together, so the table is opened a single time.
    static const bool opened = (drive_table_open(), true);
    (void)opened;
}

std::string fat_result_text(uint8_t result) {
    switch (result) {
    case fat_disk_error:
        return "a sector could not be read";
    case fat_not_ready:
        return "the drive is not ready";
    case fat_no_file_system:
        return "no valid FAT file system";
    case fat_internal_error:  // what opening the root gives when the root lies outside the volume
        return "the root folder cannot be read: it lies outside the volume";
    default:
        // Any other code is still reported, by its number, so no failure goes without text.
        return "FAT reader result " + std::to_string(result);
    }
}

}  // namespace

bool check_fat_volume(const volume_item_s& volume, std::string& error) {
    open_drive_table();
    volume_location_s location;
    // A disk number outside the drive table counts as not located, as does a failed lookup.
    if (locate_volume(volume.volume_name.toStdString(), location) != 0 || location.disk_number >= drive_table_size) {
        error = "cannot locate " + volume.device_name.toStdString() + " on its disk";
        return false;
    }
    // A slot of its own: the check never remounts the volume a scan engine reads.
    fat_slot_s slot = fat_place_slot(fat_slot_user::readability_check, static_cast<uint8_t>(location.disk_number),
                                     static_cast<uint8_t>(location.partition_number), location.start_sector);
    // The root path names the slot by one digit followed by ":/", so slot 2 gives "2:/"; opening
    // that root folder is the whole check.
    const char16_t path[] = {static_cast<char16_t>(u'0' + slot.number), u':', u'/', 0};
    fat_dir dir;
    uint8_t result = fat_open_dir(&dir, path);
    if (result != fat_ok) {
        error = "cannot mount " + volume.device_name.toStdString() + ": " + fat_result_text(result);
        return false;
    }
    return true;
}

bool check_exfat_volume(const volume_item_s& volume, std::string& error) {
    open_drive_table();
    volume_location_s location;
    if (locate_volume(volume.volume_name.toStdString(), location) != 0 || location.disk_number >= drive_table_size) {
        error = "cannot locate " + volume.device_name.toStdString() + " on its disk";
        return false;
    }
    exfat_volume_s probe;
    std::string reason;
    if (exfat_mount(location.disk_number, location.start_sector, probe, reason) != exfat_ok) {
        error = "cannot mount " + volume.device_name.toStdString() + ": " + reason;
        return false;
    }
    return true;
}

bool check_carving_volume(const volume_item_s& volume, std::string& error) {
    carve_handle handle = carve_open(volume.volume_name.toStdString().c_str());
    if (!handle) {
        error = "cannot open " + volume.device_name.toStdString() + " for reading";
        return false;
    }
    carve_close(handle);
    return true;
}

bool check_ntfs_volume(const volume_item_s& volume, std::string& error) {
    std::vector<uint8_t> context(vessor::context_size, 0);
    const std::string device = ntfs_recovery_c::device_name(volume);
    int result = ntfs_scan_startup(device.c_str(), context.data());
    if (result < 0) {
        error = "cannot read the NTFS volume " + volume.device_name.toStdString() + ": " + vessor::result_text(result);
        return false;
    }
    // Cleanup runs only after a successful startup; a failed one returns above with its text.
    ntfs_scan_cleanup(context.data());
    return true;
}
