#pragma once
// One running copy of the program per user: an exclusive lock on a file of the user's runtime
// folder, held until the process ends.
#include <string>

namespace platform {

enum class instance_lock_e {
    taken,           // this is the only copy
    held_elsewhere,  // another copy runs
    unavailable,     // no usable lock file: start as if alone
};

// $XDG_RUNTIME_DIR/Tarnwell.lock, else /tmp/Tarnwell-UID.lock.
std::string single_instance_lock_path();

// Opens the lock file without following a symbolic link, creating it with mode 0600, uses it
// only when it is a regular file owned by the effective user, and locks it without waiting.
// The descriptor stays open (and locked) for the rest of the process.
instance_lock_e take_single_instance_lock();

}  // namespace platform
