/*
 * Holds the process-wide state behind the test seams in one mutex-guarded struct: the disk list
 * override, in-memory disks with read counters, per-disk settings, and read and write gates. The
 * platform::test functions fill it, and the detail functions are the lookups the platform code
 * calls. Two atomic flags let hot paths skip the lock until a test has set something. A gate holds
 * each caller on one shared condition variable until a test erases the gate's entry and wakes
 * every waiter.
 */
#include "platform/test_seam.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/disk_settings.h"
#include "platform/volume_probe.h"

namespace platform {
namespace {

// Set by every per-disk setter and by close_read_gate, and never cleared, not even by
// reset_disk_settings.
std::atomic<bool> settings_present{false};
// Read by pass_write_gate before it takes the lock; never cleared.
std::atomic<bool> write_gates_used{false};

struct seam_state_s {
    std::mutex lock;
    std::optional<std::vector<std::string>> disk_list;
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> memory_disks;
    std::map<std::string, std::shared_ptr<std::atomic<uint64_t>>> memory_disk_reads;
    std::map<std::string, detail::disk_settings_s> settings;
    std::condition_variable gate_opened;
    std::map<std::string, int> closed_gates;  // path -> reads waiting at it
    std::map<std::string, int> closed_write_gates;  // folder -> file creations waiting at it
};

seam_state_s& state() {
    static auto* s = new seam_state_s;  // never destroyed, like every process-wide object here
    return *s;
}

}  // namespace

namespace detail {

// Half-open overlap test. A read at 4096 of 512 bytes against a bad range at 4600 of 8 bytes
// touches it (4096 < 4608 and 4600 < 4608). A read at 0 of 4600 bytes does not, since its end,
// 4600, is not above 4600.
bool disk_settings_s::touches_bad_range(uint64_t offset, uint64_t length) const {
    for (const auto& [bad_offset, bad_length] : bad_ranges) {
        uint64_t end = offset + length;
        uint64_t bad_end = bad_offset + bad_length;
        if (offset < bad_end && bad_offset < end) return true;
    }
    return false;
}

// Raises the waiting count seen by reads_held_at_gate, then waits until the gate's entry is gone.
// The count is never lowered; erasing the entry drops it.
void pass_read_gate(const std::string& path) {
    std::unique_lock guard(state().lock);
    auto it = state().closed_gates.find(path);
    if (it == state().closed_gates.end()) return;
    ++it->second;
    state().gate_opened.wait(guard, [&] { return !state().closed_gates.count(path); });
}

void pass_write_gate(const std::string& path) {
    if (!write_gates_used.load(std::memory_order_relaxed)) return;
    const size_t slash = path.rfind('/');
    // "/out/a.bin" waits at the gate "/out"; a path with no slash waits at ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::unique_lock guard(state().lock);
    auto it = state().closed_write_gates.find(folder);
    if (it == state().closed_write_gates.end()) return;
    ++it->second;
    state().gate_opened.wait(guard, [&] { return !state().closed_write_gates.count(folder); });
}

bool any_disk_settings() {
    return settings_present.load(std::memory_order_relaxed);
}

// Returns a copy made under the lock; an unknown path gets default settings.
disk_settings_s settings_for(const std::string& path) {
    std::lock_guard guard(state().lock);
    auto it = state().settings.find(path);
    return it == state().settings.end() ? disk_settings_s{} : it->second;
}

bool is_memory_path(const std::string& path) {
    return path.rfind(memory_prefix, 0) == 0;
}

// Expects path to start with memory_prefix, because the prefix is cut off by length without a
// check.
std::shared_ptr<std::vector<uint8_t>> memory_disk(const std::string& path) {
    std::lock_guard guard(state().lock);
    auto it = state().memory_disks.find(path.substr(std::string(memory_prefix).size()));
    return it == state().memory_disks.end() ? nullptr : it->second;
}

std::shared_ptr<std::atomic<uint64_t>> memory_disk_reads(const std::string& path) {
    std::lock_guard guard(state().lock);
    auto it = state().memory_disk_reads.find(path.substr(std::string(memory_prefix).size()));
    return it == state().memory_disk_reads.end() ? nullptr : it->second;
}

std::optional<std::vector<std::string>> disk_list_override() {
    std::lock_guard guard(state().lock);
    return state().disk_list;
}

}  // namespace detail

namespace test {

// The volume snapshot is invalidated after the lock is released.
void set_disk_list(std::optional<std::vector<std::string>> paths) {
    {
        std::lock_guard guard(state().lock);
        state().disk_list = std::move(paths);
    }
    detail::invalidate_volume_snapshot();  // the volumes of the old list are no longer there
}

// A new read counter replaces the old one; anyone holding the old counter keeps it.
void add_memory_disk(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data) {
    std::lock_guard guard(state().lock);
    state().memory_disks[name] = std::move(data);
    state().memory_disk_reads[name] = std::make_shared<std::atomic<uint64_t>>(0);
}

// Buffers already handed out stay alive through their shared_ptr.
void remove_memory_disks() {
    std::lock_guard guard(state().lock);
    state().memory_disks.clear();  // their read counts stay readable until a disk of the name is added again
}

uint64_t memory_disk_bytes_read(const std::string& name) {
    std::lock_guard guard(state().lock);
    auto it = state().memory_disk_reads.find(name);
    return it == state().memory_disk_reads.end() ? 0 : it->second->load(std::memory_order_relaxed);
}

void set_medium_present(const std::string& path, bool present) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().settings[path].present = present;
}

void add_bad_range(const std::string& path, uint64_t offset, uint64_t length) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().settings[path].bad_ranges.emplace_back(offset, length);
}

void set_sector_size(const std::string& path, uint32_t sector_size) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().settings[path].sector_size = sector_size;
}

void set_read_delay(const std::string& path, uint32_t microseconds) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().settings[path].read_delay_us = microseconds;
}

void set_access_denied(const std::string& path, bool denied) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().settings[path].access_denied = denied;
}

// emplace leaves an already closed gate and its count untouched.
void close_read_gate(const std::string& path) {
    std::lock_guard guard(state().lock);
    settings_present = true;
    state().closed_gates.emplace(path, 0);
}

// Waiters are woken after the lock is released and see the entry gone.
void open_read_gate(const std::string& path) {
    {
        std::lock_guard guard(state().lock);
        state().closed_gates.erase(path);
    }
    state().gate_opened.notify_all();
}

int reads_held_at_gate(const std::string& path) {
    std::lock_guard guard(state().lock);
    auto it = state().closed_gates.find(path);
    return it == state().closed_gates.end() ? 0 : it->second;
}

void close_write_gate(const std::string& folder) {
    std::lock_guard guard(state().lock);
    write_gates_used = true;
    state().closed_write_gates.emplace(folder, 0);
}

void open_write_gate(const std::string& folder) {
    {
        std::lock_guard guard(state().lock);
        state().closed_write_gates.erase(folder);
    }
    state().gate_opened.notify_all();
}

int writes_held_at_gate(const std::string& folder) {
    std::lock_guard guard(state().lock);
    auto it = state().closed_write_gates.find(folder);
    return it == state().closed_write_gates.end() ? 0 : it->second;
}

// Read delays and access denials go too, since the whole settings map is cleared. Memory disks and
// the disk list stay.
void reset_disk_settings() {
    {
        std::lock_guard guard(state().lock);
        state().settings.clear();
        state().closed_gates.clear();
        state().closed_write_gates.clear();
    }
    state().gate_opened.notify_all();
}

}  // namespace test
}  // namespace platform
