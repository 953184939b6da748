#pragma once
// The steps the sequential scan and the one that measures on several threads share, so that
// both report the same files at the same places.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "calloway/block_window.h"
#include "calloway/carver_set.h"
#include "calloway/scan.h"

namespace calloway::scan_steps {

inline bool stopping(const carve_params& params) {
    return params.stop.load(std::memory_order_relaxed) != 0;
}

// Waits while paused; false when the scan is to stop.
inline bool wait_while_paused(const carve_params& params) {
    while (params.pause.load(std::memory_order_relaxed) && !stopping(params))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stopping(params);
}

inline void set_progress(carve_params& params, uint64_t position, uint64_t volume_size) {
    params.progress.store(static_cast<double>(position) / static_cast<double>(volume_size), std::memory_order_relaxed);
}

inline void report_file(carve_params& params, const found_file_s& file, uint64_t position, carve_report_s& report) {
    ++report.files_found;
    if (!params.found) return;
    std::string type(file.type);
    uint64_t offset = file.gap_length ? position | pieces_flag : position;
    params.found(params.context, type.c_str(), static_cast<int64_t>(offset), file.length);
}

// Where the search goes on after a file found at position: behind it, but not behind bytes
// the file may not own: the gap between two pieces holds other files, and a length no check
// confirmed may run over the headers of files stored after it.
inline uint64_t position_after(const found_file_s& file, uint64_t position) {
    if (file.may_cross_gap) return position + sector_size;
    uint64_t end = position + (file.gap_length ? file.gap_at : file.length);
    return end + (sector_size - end % sector_size) % sector_size;
}

// The first position the window cannot test: a position is tested once its whole lookahead is
// in the window.
inline uint64_t test_end(const block_window_c& window, uint64_t volume_size) {
    return window.end() == volume_size ? volume_size : window.end() - block_window_c::lookahead + 1;
}

// The bytes a header test sees at position (inside the window, before test_end).
inline platform::byte_reader head_at(const block_window_c& window, uint64_t position) {
    size_t size = static_cast<size_t>(std::min<uint64_t>(window.end() - position, block_window_c::lookahead));
    return platform::byte_reader(window.data_at(position), size);
}

}  // namespace calloway::scan_steps
