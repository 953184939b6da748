#pragma once
// The disk list: which block devices or image files stand for "\\.\PhysicalDriveN".
#include <string>
#include <vector>

namespace platform {

// The paths given to set_disk_paths; else those in TARNWELL_DISKS (colon-separated) when it is
// set; else the whole-disk block devices of /sys/block: real disks first sorted by name, then
// loop devices with a backing file. A test may set the list through the seam in test_seam.h.
std::vector<std::string> disk_list();

// The disks to use in place of TARNWELL_DISKS and /sys/block (the command line's --disks),
// made absolute. An empty list goes back to the default.
void set_disk_paths(const std::vector<std::string>& paths);
// True when the disk list was given (set_disk_paths or TARNWELL_DISKS), not found in /sys/block.
bool disk_list_given();
// The paths of a colon-separated list ("a.img:/dev/sdb"), empty items left out.
std::vector<std::string> split_disk_paths(const std::string& list);

// Why a path cannot serve as a disk, in words ("" when it can): a FIFO, a folder, a character
// device such as /dev/null, an empty file, or a disk that cannot be opened for reading (then
// with what to do about it). Never opens a FIFO.
std::string disk_path_problem(const std::string& path);
// The same; lacks_rights tells whether the disk was refused for want of rights to read it.
std::string disk_path_problem(const std::string& path, bool& lacks_rights);

struct disk_problem_s {
    std::string path;
    std::string reason;
    bool lacks_rights = false;  // the disk is there, but this user may not read it
};
// The disks of the disk list that cannot be used, each with its reason.
std::vector<disk_problem_s> disk_list_problems();

// "\\.\PhysicalDrive%u" for disk n.
std::string physical_drive_path(unsigned n);
// The disk number of a "\\.\PhysicalDriveN" path, or -1 when the path is not of that form.
int physical_drive_number(const std::string& path);
// The device or image behind a "\\.\PhysicalDriveN" path, or "" when there is no disk N.
std::string physical_drive_backing(const std::string& path);

// Drive type as GetDriveTypeW names it: 2 removable (and image files), 3 fixed.
enum drive_type_e : unsigned {
    drive_unknown = 0,
    drive_no_root_dir = 1,
    drive_removable = 2,
    drive_fixed = 3,
    drive_remote = 4,
    drive_cdrom = 5,
    drive_ramdisk = 6,
};
unsigned disk_drive_type(const std::string& disk_path);

}  // namespace platform
