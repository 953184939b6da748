/*
 * Finds the user who started the program through pkexec or sudo when it runs as root, hands the
 * files and folders it makes back to that user, and chooses where settings live. The invoking user
 * is looked up once and cached under a mutex. user_home, user_config_folder and the hand-over
 * functions all read that cache. An item is handed over only when its parent folder already
 * belongs to that user.
 */
#include "platform/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/trace.h"

namespace platform {
namespace {

std::mutex user_mutex;
std::optional<invoking_user_s> cached_user;

// The whole string must be a base-10 number; "12a", 0 and 0xFFFFFFFF (the all-ones uid) give
// nothing.
std::optional<uid_t> uid_from(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno || *end || value == 0 || value > 0xFFFFFFFEul) return std::nullopt;  // never root itself
    return static_cast<uid_t>(value);
}

// An entry needing more than the buffer counts as not found.
bool passwd_entry(uid_t uid, invoking_user_s& user) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    user.name = found->pw_name ? found->pw_name : "";
    user.home = found->pw_dir ? found->pw_dir : "";
    return true;
}

// Not root gives present == false. PKEXEC_UID is preferred to SUDO_UID.
invoking_user_s find_invoking_user() {
    invoking_user_s user;
    if (::geteuid() != 0) return user;
    auto uid = uid_from(std::getenv("PKEXEC_UID"));
    if (!uid) uid = uid_from(std::getenv("SUDO_UID"));
    if (!uid) return user;
    if (!passwd_entry(*uid, user)) {
        // A uid without a passwd entry still owns its folders; its home stays unknown.
        user.uid = *uid;
        auto gid = uid_from(std::getenv("SUDO_GID"));
        // SUDO_GID is used even when the uid came from PKEXEC_UID; without it the gid equals the
        // uid.
        user.gid = gid ? *gid : static_cast<gid_t>(*uid);
    }
    user.present = true;
    return user;
}

std::string parent_folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool owned_by(const std::string& folder, uid_t uid) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

// The effective user owns path and may write it; lstat, so a symbolic link is never taken for its target.
bool own_and_writable(const std::string& path, bool want_folder) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (want_folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return false;
    return info.st_uid == ::geteuid() && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

const invoking_user_s& invoking_user() {
    std::lock_guard lock(user_mutex);
    if (!cached_user) cached_user = find_invoking_user();
    return *cached_user;
}

void reset_invoking_user_for_tests() {
    std::lock_guard lock(user_mutex);
    cached_user.reset();
}

// HOME is not consulted for an invoking user; the result is "" when that user has no passwd entry.
std::string user_home() {
    const auto& user = invoking_user();
    if (user.present) return user.home;
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    invoking_user_s self;
    return passwd_entry(::geteuid(), self) ? self.home : std::string();
}

// XDG_CONFIG_HOME counts only when the program is not elevated and the variable is absolute.
std::string user_config_folder() {
    if (!invoking_user().present) {
        if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    }
    std::string home = user_home();
    return home.empty() ? std::string() : home + "/.config";
}

// fchown acts on the open descriptor, so it changes the file that was created, not whatever has
// the name now. A failure is only traced.
void hand_over_file(int fd, const std::string& path) {
    const auto& user = invoking_user();
    if (!user.present || fd < 0 || !owned_by(parent_folder(path), user.uid)) return;
    if (::fchown(fd, user.uid, user.gid) != 0) tracef("cannot give %s to uid %u\n", path.c_str(), unsigned(user.uid));
}

void hand_over_folder(const std::string& path) {
    const auto& user = invoking_user();
    std::string parent = parent_folder(path);
    if (!user.present || !owned_by(parent, user.uid)) return;
    int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    // A path without a slash gives npos + 1 == 0, so the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // AT_SYMLINK_NOFOLLOW relative to the opened parent changes a link itself, never its target.
    if (::fchownat(folder, name.c_str(), user.uid, user.gid, AT_SYMLINK_NOFOLLOW) != 0)
        tracef("cannot give %s to uid %u\n", path.c_str(), unsigned(user.uid));
    ::close(folder);
}

void hand_over_existing_file(const std::string& path) {
    if (!invoking_user().present) return;
    // O_NONBLOCK keeps a FIFO from blocking the open; only a regular file is handed over.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) hand_over_file(fd, path);
    ::close(fd);
}

// Creates missing parents first, each with mode 0700. EEXIST is tolerated, and the result is
// checked again with lstat. An existing non-folder gives false, and an existing folder is not
// handed over.
bool make_folders(const std::string& folder) {
    struct stat info {};
    if (folder.empty()) return false;
    if (::lstat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    std::string parent = parent_folder(folder);
    if (parent != folder && !make_folders(parent)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    hand_over_folder(folder);
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

settings_location_s settings_location(const std::string& name) {
    struct stat info {};
    const std::string here = "./" + name;
    const bool exists_here = ::lstat(here.c_str(), &info) == 0;
    // The current folder is used only when not elevated and the file there, or the folder itself
    // when the file is missing, is a regular file or folder owned and writable by the effective
    // user.
    if (!invoking_user().present &&
        (exists_here ? own_and_writable(here, false) : own_and_writable(".", true)))
        return {name, true, {}};

    settings_location_s location;
    std::string config = user_config_folder();
    if (config.empty()) return {name, false, "no home folder for the settings"};
    // Otherwise the file lives in a subfolder of the config folder, and the path is refused when
    // it is a symbolic link.
    location.path = config + "/Tarnwell/" + name;
    if (::lstat(location.path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        location.usable = false;
        location.why = location.path + " is a symbolic link, which is never followed";
    }
    return location;
}

}  // namespace platform
