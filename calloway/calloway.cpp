/*
 * Implements the library's C entry points over one global configuration and per-call handles.
 * carve_init replaces the configuration under a mutex, and each scan takes a copy of it, builds a
 * carver set from that copy and the built-in formats, and runs scan_volume. Its outcome is turned
 * into a return code, a trace line and an optional report. The read side works through a
 * carve_volume_s that holds the open device, its size, a position and an optional piece map.
 * carve_seek sets that map or clears it, and carve_read uses it to send bytes past the joint to
 * the second piece.
 */
#include "calloway/calloway.h"

#include <climits>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "calloway/carver_set.h"
#include "calloway/config.h"
#include "calloway/formats/registry.h"
#include "calloway/pieces.h"
#include "calloway/scan.h"
#include "platform/device.h"
#include "platform/trace.h"

// position counts bytes as if the two pieces were contiguous; carve_read adds the gap when it maps
// position to the device.
struct carve_volume_s {
    platform::device_handle device;
    uint64_t size = 0;
    uint64_t position = 0;
    std::optional<calloway::piece_map_s> pieces;  // set by a seek to a file in two pieces
};

namespace {

std::mutex config_mutex;
calloway::carve_config_s current_config;  // every built-in type on until carve_init says otherwise

// Returns a copy, so a carve_init that runs during a scan does not change the carvers that scan
// already built.
calloway::carve_config_s config_snapshot() {
    std::lock_guard guard(config_mutex);
    return current_config;
}

}  // namespace

extern "C" {

int carve_init(const char* config_path) {
    calloway::carve_config_s config;
    // A null path skips load_config and returns -1. Whatever load_config returned, the config is
    // stored below, so a failed read still replaces the previous configuration.
    bool read = config_path && calloway::load_config(config_path, calloway::builtin_type_names(), config);
    std::lock_guard guard(config_mutex);
    current_config = std::move(config);
    return read ? 0 : -1;
}

int carve_scan(carve_params* params, const char* volume_path) {
    return carve_scan_with_report(params, volume_path, nullptr);
}

int carve_scan_with_report(carve_params* params, const char* volume_path, carve_report_s* report) {
    if (!params || !volume_path) return -1;
    carve_report_s result;
    auto device = platform::device_open(volume_path, platform::access_read);
    if (!device) {
        platform::tracef("Calloway: cannot open %s: %s\n", volume_path, platform::last_error().c_str());
        if (report) *report = result;
        return -1;
    }
    calloway::carver_set_c carvers(calloway::builtin_formats(), config_snapshot());
    bool scanned = false;
    try {
        // A bad_alloc from the scan is caught here and leaves scanned false, so it takes the same
        // -1 path as a false return.
        scanned = calloway::scan_volume(device, carvers, *params, result);
    } catch (const std::bad_alloc&) {  // a crafted structure asked for more than there is: a failed scan
    }
    // Both failure paths still copy the partial result into report, so the caller sees how far the
    // scan got.
    if (!scanned) {
        platform::tracef("Calloway: no memory for the scan of %s\n", volume_path);
        if (report) *report = result;
        return -1;
    }
    if (result.unreadable_blocks)
        platform::tracef("Calloway: %llu unreadable blocks (%llu bytes) skipped on %s\n",
                         static_cast<unsigned long long>(result.unreadable_blocks),
                         static_cast<unsigned long long>(result.unreadable_bytes), volume_path);
    if (report) *report = result;
    return 0;
}

carve_handle carve_open(const char* volume_path) {
    if (!volume_path) return nullptr;
    auto device = platform::device_open(volume_path, platform::access_read);
    if (!device) return nullptr;
    auto* handle = new carve_volume_s;
    handle->size = platform::device_size(device);
    handle->device = std::move(device);
    return handle;
}

int carve_seek(carve_handle handle, int64_t position, int origin) {
    if (!handle) return -1;
    // Only origin 0 with a non-negative position can name a two-piece file; with any other origin
    // the flag bit is just part of the offset.
    if (origin == 0 && position >= 0 && (static_cast<uint64_t>(position) & calloway::pieces_flag)) {
        // A file in two pieces: found again, or not at all (never its first piece and then
        // whatever follows it).
        handle->pieces = calloway::find_pieces(handle->device, static_cast<uint64_t>(position) & ~calloway::pieces_flag);
        // On failure find_pieces left pieces empty and the position is unchanged, so later reads
        // are plain reads.
        if (!handle->pieces) return -1;
        handle->position = handle->pieces->start;
        return 0;
    }
    // Every other seek leaves two-piece mode, even one that then fails its range check.
    handle->pieces.reset();
    int64_t base = 0;
    if (origin == 1)
        base = static_cast<int64_t>(handle->position);
    else if (origin == 2)
        base = static_cast<int64_t>(handle->size);
    else if (origin != 0)
        return -1;
    int64_t target = 0;
    // Example: size 1000, origin 2, position -10 gives 990; position 5 gives 1005, which is past
    // size and returns -1. A target equal to size is allowed, and reads there return 0.
    if (__builtin_add_overflow(base, position, &target) || target < 0 ||
        static_cast<uint64_t>(target) > handle->size)
        return -1;
    handle->position = static_cast<uint64_t>(target);
    return 0;
}

int carve_read(carve_handle handle, void* buffer, int byte_count) {
    if (!handle || !buffer || byte_count < 0) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t wanted = static_cast<size_t>(byte_count);
    size_t done = 0;
    // device_read may return fewer bytes than asked for, so the loop goes on until the request is
    // filled or a read returns nothing.
    while (done < wanted) {
        uint64_t at = handle->position + done;
        size_t count = wanted - done;
        if (handle->pieces) {  // the bytes from the joint on come from the second piece
            // Example: start 4096, gap_at 1000, gap_length 8192 gives a joint at 5096. A 200-byte
            // read at 5000 takes 96 bytes there, then reads the rest from 5096 + 8192 = 13288.
            uint64_t joint = handle->pieces->start + handle->pieces->gap_at;
            if (at < joint)
                count = static_cast<size_t>(std::min<uint64_t>(count, joint - at));
            else
                at += handle->pieces->gap_length;
        }
        int64_t n = platform::device_read(handle->device, out + done, count, at);
        // An error is reported only when nothing was read; bytes already placed are returned
        // instead.
        if (n < 0 && done == 0) return -1;
        if (n <= 0) break;  // the end of the volume, or an error after some bytes: those bytes count
        done += static_cast<size_t>(n);
    }
    handle->position += done;
    // done never exceeds byte_count, so the cast back to int cannot overflow.
    return static_cast<int>(done);
}

int carve_close(carve_handle handle) {
    if (!handle) return -1;
    delete handle;
    return 0;
}

}  // extern "C"
