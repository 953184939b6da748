/*
 * Chooses a per-user lock file and takes a non-blocking flock on it to tell whether another copy
 * runs for this user. The descriptor of a taken lock is never closed, so the lock lasts until the
 * process exits.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string single_instance_lock_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is ignored. The fallback name carries the effective uid, so users
    // sharing /tmp get separate files.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/Tarnwell.lock";
    return "/tmp/Tarnwell-" + std::to_string(geteuid()) + ".lock";
}

instance_lock_e take_single_instance_lock() {
    const std::string path = single_instance_lock_path();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return instance_lock_e::unavailable;
    struct stat st {};
    // Another user's file (a planted one in /tmp) must neither stop nor serve this program.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return instance_lock_e::unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return instance_lock_e::taken;  // fd stays open
    const int error = errno;
    close(fd);
    // Any error other than a held lock counts as no usable lock.
    return error == EWOULDBLOCK ? instance_lock_e::held_elsewhere : instance_lock_e::unavailable;
}

}  // namespace platform
