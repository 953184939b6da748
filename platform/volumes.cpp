/*
 * Keeps one process-wide snapshot of every volume on every listed disk and answers the
 * Windows-style volume queries from it. find_volumes probes all disks without holding the mutex,
 * then swaps the result in under it; lookups copy matching records out under the same mutex. Most
 * queries go straight to find_in_snapshot and find nothing until a snapshot exists. find_volume,
 * volume_snapshot and find_volume_by_location take a snapshot on first use, and find_volume and
 * find_volume_by_location probe again on a miss.
 */
#include "platform/volumes.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/disk_file.h"
#include "platform/disk_settings.h"
#include "platform/disks.h"
#include "platform/volume_probe.h"

namespace platform {
namespace {

// taken separates "not probed yet" from "probed and found nothing", because volumes may be empty
// in either case.
struct snapshot_s {
    std::mutex lock;
    bool taken = false;
    std::vector<volume_info_s> volumes;
};

snapshot_s& snapshot() {
    static auto* s = new snapshot_s;  // never destroyed: engine threads may still ask at exit
    return *s;
}

// Cloned disks give their volumes the same derived name; each such volume gets one made
// distinct by its disk's path, so that every name opens the volume of its own disk.
void make_names_distinct(std::vector<volume_info_s>& volumes) {
    // Counts each name first, then renames every volume whose name occurs at least twice and keeps
    // the old name in shared_volume_name. For example, clones /dev/sdb and /dev/sdc get hashes of
    // "<shared>|/dev/sdb" and "<shared>|/dev/sdc".
    std::map<std::string, int> uses;
    for (const auto& volume : volumes) ++uses[volume.volume_name];
    for (auto& volume : volumes) {
        if (uses[volume.volume_name] < 2) continue;
        volume.shared_volume_name = volume.volume_name;
        volume.volume_name =
            "\\\\?\\Volume{" + detail::guid_from_key(volume.shared_volume_name + "|" + volume.disk_path) + "}\\";
    }
}

std::vector<volume_info_s> probe_all() {
    std::vector<volume_info_s> volumes;
    auto disks = disk_list();
    for (size_t i = 0; i < disks.size(); ++i) {
        for (auto& volume : detail::probe_disk_volumes(disks[i], static_cast<unsigned>(i))) {
            // Mount points are read at probe time, so a later mount shows only after the next
            // probe.
            volume.mount_paths = detail::volume_mount_points(volume);
            volumes.push_back(std::move(volume));
        }
    }
    // Runs after every disk is listed, because clones sit on different disks.
    make_names_distinct(volumes);
    return volumes;
}

std::string without_trailing_separator(const std::string& name) {
    if (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) return name.substr(0, name.size() - 1);
    return name;
}

bool names_volume(const volume_info_s& volume, const std::string& name) {
    std::string bare = without_trailing_separator(name);
    // The GUID path and mount points match with or without the trailing separator; the device name
    // must match exactly.
    if (bare == without_trailing_separator(volume.volume_name) || name == volume.device_name) return true;
    for (const auto& point : volume.mount_paths)
        if (name == point || bare == without_trailing_separator(point)) return true;
    return false;
}

bool find_in_snapshot(const std::string& name, volume_info_s& out) {
    std::lock_guard guard(snapshot().lock);
    for (const auto& volume : snapshot().volumes) {
        if (names_volume(volume, name)) {
            out = volume;
            return true;
        }
    }
    return false;
}

// Only the flag is read under the lock, because find_volumes locks the same non-recursive mutex
// itself. Two threads arriving together may both probe, and the later store is the one kept.
void ensure_snapshot() {
    {
        std::lock_guard guard(snapshot().lock);
        if (snapshot().taken) return;
    }
    find_volumes();
}

}  // namespace

namespace detail {
// The next ensure_snapshot probes again, and until then find_in_snapshot callers find nothing.
void invalidate_volume_snapshot() {
    std::lock_guard guard(snapshot().lock);
    snapshot().taken = false;
    snapshot().volumes.clear();
}
}  // namespace detail

std::vector<std::string> find_volumes() {
    auto volumes = probe_all();
    std::vector<std::string> names;
    for (const auto& volume : volumes) names.push_back(volume.volume_name);
    // Readers keep seeing the previous snapshot until this swap.
    std::lock_guard guard(snapshot().lock);
    snapshot().volumes = std::move(volumes);
    snapshot().taken = true;
    return names;
}

std::vector<volume_info_s> volume_snapshot() {
    ensure_snapshot();
    std::lock_guard guard(snapshot().lock);
    return snapshot().volumes;
}

bool find_volume(const std::string& name, volume_info_s& out) {
    ensure_snapshot();
    if (find_in_snapshot(name, out)) return true;
    find_volumes();  // the disks may have changed since the last look
    return find_in_snapshot(name, out);
}

bool find_volume_by_location(unsigned disk_number, uint32_t partition_number, volume_info_s& out) {
    // The first pass uses the current snapshot, taking one if none exists. Only a miss reprobes
    // for the second pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) find_volumes();
        for (const auto& volume : volume_snapshot()) {
            if (volume.disk_number == disk_number && volume.partition_number == partition_number) {
                out = volume;
                return true;
            }
        }
    }
    return false;
}

bool query_dos_device(const std::string& name, std::string& device_name) {
    volume_info_s volume;
    // "Volume{guid}" becomes \\?\Volume{guid}\, the form stored in volume_name.
    if (!find_in_snapshot("\\\\?\\" + name + "\\", volume)) return false;
    device_name = volume.device_name;
    return true;
}

bool get_volume_path_names(const std::string& volume_name, std::vector<std::string>& paths) {
    volume_info_s volume;
    if (!find_in_snapshot(volume_name, volume)) return false;
    paths = volume.mount_paths.empty() ? std::vector<std::string>{volume.device_name} : volume.mount_paths;
    return true;
}

unsigned get_drive_type(const std::string& root_path) {
    volume_info_s volume;
    return find_in_snapshot(root_path, volume) ? volume.drive_type : static_cast<unsigned>(drive_no_root_dir);
}

bool get_volume_information(const std::string& root_path, std::string& label, std::string& file_system,
                            uint32_t& file_system_flags) {
    volume_info_s volume;
    if (!find_in_snapshot(root_path, volume) || volume.file_system.empty()) return false;
    label = volume.label;
    file_system = volume.file_system;
    // No flags are reported.
    file_system_flags = 0;
    return true;
}

bool get_disk_free_space(const std::string& root_path, uint64_t& total_bytes, uint64_t& free_bytes) {
    volume_info_s volume;
    if (!find_in_snapshot(root_path, volume)) return false;
    if (volume.mount_paths.empty()) {
        total_bytes = volume.size;
        free_bytes = 0;
        return true;
    }
    struct statvfs info {};
    if (::statvfs(volume.mount_paths.front().c_str(), &info) != 0) return false;
    total_bytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    // f_bfree includes blocks reserved for root, and each block is f_frsize bytes.
    free_bytes = static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
    return true;
}

bool is_user_an_admin(const std::string& volume_name) {
    volume_info_s volume;
    if (!find_in_snapshot(volume_name, volume)) return false;
    // A memory disk needs no open: the answer is whether that disk still exists in memory.
    if (detail::is_memory_path(volume.disk_path)) return detail::memory_disk(volume.disk_path) != nullptr;
    int fd = detail::open_disk_file(volume.disk_path, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool volume_name_is_ambiguous(const std::string& volume_name) {
    std::string bare = without_trailing_separator(volume_name);
    std::lock_guard guard(snapshot().lock);
    int matches = 0;
    for (const auto& volume : snapshot().volumes) {
        if (without_trailing_separator(volume.volume_name) == bare) ++matches;
        // A name split by make_names_distinct counts as ambiguous even though no volume carries it
        // as volume_name any longer.
        if (!volume.shared_volume_name.empty() && without_trailing_separator(volume.shared_volume_name) == bare)
            return true;
    }
    return matches > 1;
}

}  // namespace platform
