#pragma once
// Opening what the disk list names. Only a block device or a regular file with content can be
// a disk: a FIFO would hang the first read, a folder or a character device (/dev/null) would
// show as an empty drive. Internal to the platform layer, except disk_path_problem (disks.h).
#include <string>

namespace platform::detail {

// open(path, flags) that never blocks on a FIFO and refuses (-1, errno ENODEV) anything but a
// block device or a regular file. The descriptor is left in blocking mode.
int open_disk_file(const std::string& path, int flags);

}  // namespace platform::detail
