// The library's four calls. The context block holds a handle to the session; the handle is
// looked up in a registry before use, so a stale, copied or garbage block is refused rather
// than followed.
#include "vessor/vessor.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/byte_reader.h"
#include "vessor/scan_session.h"

namespace {

// The session handle sits in the context block at byte 16, beside the fields scan_session_c::start
// writes at 0, 4, 8, 24 and 28.
constexpr size_t handle_offset = 16;

// Handles start at 1 and only go up, so a closed session's handle is not handed out again. The map
// holds shared ownership of each open session.
struct registry_s {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<vessor::scan_session_c>> sessions;
    uint64_t next_handle = 1;
};

// Never destroyed: a context may still be cleaned up during static destruction.
registry_s& registry() {
    static auto* instance = new registry_s;
    return *instance;
}

uint64_t handle_of(const void* context) {
    return platform::byte_reader(static_cast<const uint8_t*>(context), vessor::context_size).u64(handle_offset);
}

// The open word is checked before the registry lock is taken, so a block whose word is 0 never
// reaches the map. The returned shared_ptr keeps the session alive even if cleanup removes it from
// the registry meanwhile.
std::shared_ptr<vessor::scan_session_c> find_session(const void* context) {
    if (!context || !vessor::context_is_open(context)) return nullptr;
    registry_s& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.sessions.find(handle_of(context));
    return it == r.sessions.end() ? nullptr : it->second;
}

// Removing the entry under the lock means only one caller can take a given session; later lookups
// on the same block find nothing.
std::shared_ptr<vessor::scan_session_c> take_session(void* context) {
    if (!context || !vessor::context_is_open(context)) return nullptr;
    registry_s& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.sessions.find(handle_of(context));
    if (it == r.sessions.end()) return nullptr;
    auto session = it->second;
    r.sessions.erase(it);
    return session;
}

}  // namespace

extern "C" {

int ntfs_scan_startup(const char* device_name, void* context) {
    if (!device_name || !context) return vessor::error_argument;
    try {
        take_session(context);  // a context left open on this block ends here
        auto* block = static_cast<uint8_t*>(context);
        // The block is cleared before start so that fields from an earlier session do not linger,
        // and cleared again on failure so the open word reads 0.
        std::memset(block, 0, vessor::context_size);
        auto session = std::make_shared<vessor::scan_session_c>();
        int result = session->start(device_name, block);
        if (result != vessor::result_ok) {
            std::memset(block, 0, vessor::context_size);
            return result;
        }
        // The registry lock is taken only after start, so opening the device does not hold up
        // other contexts. The handle is written into the block only once the session is
        // registered.
        registry_s& r = registry();
        std::lock_guard lock(r.mutex);
        uint64_t handle = r.next_handle++;
        r.sessions[handle] = session;
        platform::put_le(block + handle_offset, handle, 8);
        return vessor::result_ok;
    } catch (...) {
        std::memset(context, 0, vessor::context_size);
        return vessor::error_internal;
    }
}

int ntfs_scan_next(void* context, void* record) {
    // A null record buffer and a context that is not open both give 0, the same result as a
    // finished scan.
    if (!record) return 0;
    try {
        auto session = find_session(context);
        if (!session) return 0;
        // The per-session mutex serialises calls on one context, while different contexts proceed
        // independently.
        std::lock_guard lock(session->mutex());
        return session->next(static_cast<uint8_t*>(record), static_cast<uint8_t*>(context)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int ntfs_scan_cleanup(void* context) {
    try {
        auto session = take_session(context);
        if (!session) return vessor::error_argument;
        std::lock_guard lock(session->mutex());  // waits for a call still running on it
        // The block is zeroed only after the lock is held, so a running next cannot write its
        // position counters into it after it was cleared.
        std::memset(context, 0, vessor::context_size);
        return vessor::result_ok;
    } catch (...) {
        return vessor::error_internal;
    }
}

int ntfs_recover_file(void* context, uint64_t record_number, const char* target_path, uint32_t* detail) {
    // Starts as error_argument, which covers a null target_path and a context that is not open.
    int result = vessor::error_argument;
    try {
        auto session = find_session(context);
        if (session && target_path) {
            std::lock_guard lock(session->mutex());
            result = session->recover(record_number, target_path);
        }
    } catch (...) {
        result = vessor::error_internal;
    }
    // detail is written on every path, with the negative code stored in its unsigned 32-bit form:
    // error_read (-5) becomes 4294967291.
    if (detail) *detail = static_cast<uint32_t>(result);
    return result;
}

}  // extern "C"

namespace vessor {

// Codes outside result_e fall through to the default text.
const char* result_text(int result) {
    switch (result) {
    case result_ok: return "success";
    case error_argument: return "no open scan of the volume";
    case error_device: return "the volume cannot be opened";
    case error_not_ntfs: return "it holds no NTFS boot sector, or one whose geometry is out of range";
    case error_table: return "the master file table's first record is damaged and its mirror too";
    case error_read: return "a sector of the volume cannot be read";
    case error_no_record: return "the file's record cannot be read";
    case error_no_data: return "the record holds no file data (a folder)";
    case error_encrypted: return "the file is encrypted";
    case error_runs: return "the file's cluster list is damaged or runs outside the volume";
    case error_compression: return "the file's compressed data is damaged";
    case error_target: return "the target file cannot be written";
    case error_internal: return "out of memory";
    default: return "unknown failure";
    }
}

}  // namespace vessor
