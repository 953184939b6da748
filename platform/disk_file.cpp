/*
 * Opens disk paths, accepting only a block device or a regular file, and puts into words why a
 * path cannot serve as a disk. disk_path_problem first checks the file type with stat, then tries
 * the same open the backing uses, and finally rejects an empty image file.
 */
#include "platform/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk_settings.h"
#include "platform/disks.h"

namespace platform {
namespace detail {

int open_disk_file(const std::string& path, int flags) {
    if (any_disk_settings() && settings_for(path).access_denied) {
        errno = EACCES;
        return -1;
    }
    // O_NONBLOCK keeps open from hanging on a FIFO before fstat can reject it. It is cleared again
    // below, so later reads block as usual.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISREG(info.st_mode))) {
        ::close(fd);
        errno = ENODEV;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace detail

std::string disk_path_problem(const std::string& path) {
    bool lacks_rights = false;
    return disk_path_problem(path, lacks_rights);
}

std::string disk_path_problem(const std::string& path, bool& lacks_rights) {
    lacks_rights = false;
    if (detail::is_memory_path(path)) return detail::memory_disk(path) ? "" : "no such memory disk";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISFIFO(info.st_mode)) return "a FIFO is not a disk";
    if (S_ISDIR(info.st_mode)) return "a folder is not a disk (give a disk image file or a block device)";
    if (S_ISCHR(info.st_mode)) return "a character device is not a disk (give a block device such as /dev/sdb)";
    if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode)) return "not a disk image file or a block device";
    int fd = detail::open_disk_file(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        std::string reason = std::strerror(error);
        // Only EACCES and EPERM count as missing rights, and only they get the hint about root or
        // the disk group.
        lacks_rights = error == EACCES || error == EPERM;
        if (lacks_rights)
            reason += " (run as root, or join the disk group: sudo usermod -aG disk $USER, then log in again)";
        return reason;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    // Only an empty image file is refused here; the end of a block device is not checked.
    if (S_ISREG(info.st_mode) && end <= 0) return "the file is empty";
    return {};
}

}  // namespace platform
