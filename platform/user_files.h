#pragma once
// The user a root-run program works for. Started through pkexec or sudo, the program runs as
// root but acts for the person who started it: what it creates in that person's folders is
// theirs, and their home (not root's) is where dialogs start and settings live.
#include <sys/types.h>

#include <string>

namespace platform {

struct invoking_user_s {
    bool present = false;  // root running for another user (PKEXEC_UID, else SUDO_UID)
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// Read once from the environment and the passwd database; empty unless the effective user is root.
const invoking_user_s& invoking_user();

// The home folder of the person using the program: the invoking user's when root runs for one,
// else HOME, else the passwd entry of the effective user.
std::string user_home();

// $XDG_CONFIG_HOME (not for root running for a user: that environment is root's), else home/.config.
std::string user_config_folder();

// A file just created through fd at path: given to the invoking user when the folder it was
// created in belongs to that user. Through the descriptor, never by path. No-op otherwise.
void hand_over_file(int fd, const std::string& path);

// A folder just created at path: given to the invoking user when its parent belongs to that
// user, with fchownat(AT_SYMLINK_NOFOLLOW) relative to the opened parent.
void hand_over_folder(const std::string& path);

// A file that another library wrote by path (the settings file, written by a temporary file and a
// rename): opened without following a link and given over through that descriptor.
void hand_over_existing_file(const std::string& path);

// Makes folder and its missing parents (0700 for the ones made), each handed over; true when
// folder is a folder afterwards (lstat: a symbolic link is not taken for one).
bool make_folders(const std::string& folder);

// Where the settings file lives: name in the current folder when it (or, while absent, the
// folder) belongs to the effective user and is writable and is not a symbolic link; else in
// user_config_folder()/Tarnwell/. usable is false (with why) when that file is a symbolic link,
// which is never followed: the settings are then kept for the run only.
struct settings_location_s {
    std::string path;
    bool usable = true;
    std::string why;
};
settings_location_s settings_location(const std::string& name = "Tarnwell.ini");

// Test seam: forget the cached invoking user so a test can set PKEXEC_UID / SUDO_UID anew.
void reset_invoking_user_for_tests();

}  // namespace platform
