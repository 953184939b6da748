#include "calloway/scan.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "calloway/cluster_grid.h"
#include "calloway/scan_parallel.h"
#include "calloway/scan_steps.h"
#include "calloway/volume_reader.h"

namespace calloway {

namespace {

using namespace scan_steps;

constexpr uint64_t sectors_between_checks = 128;  // 64 KiB of headers between looks at stop and pause
constexpr unsigned most_workers = 8;              // beyond this the disk, not the checks, sets the pace

std::atomic<int> forced_workers{0};

// Tests the sectors of the window from position on; returns where the search goes on: behind a
// file found, or at the first sector the window cannot test whole. ~0 when stopping.
uint64_t scan_window(const block_window_c& window, volume_reader_c& volume, const carver_set_c& carvers,
                     carve_params& params, uint64_t position, carve_report_s& report) {
    uint64_t volume_size = volume.size();
    uint64_t end = test_end(window, volume_size);
    volume.set_block(window.span().get());
    std::vector<const carver_s*> candidates;
    for (uint64_t count = 0; position < end; position += sector_size, ++count) {
        if (count % sectors_between_checks == 0) {
            set_progress(params, position, volume_size);
            if (!wait_while_paused(params)) return ~0ull;
        }
        if (!window.readable(position, 1)) continue;
        carvers.headers_matching(head_at(window, position), position, volume_size, candidates);
        if (candidates.empty()) continue;
        auto file = carvers.measure(candidates, volume, position);
        if (stopping(params)) return ~0ull;
        if (!file) continue;
        report_file(params, *file, position, report);
        return position_after(*file, position);
    }
    return position;
}

// The search on the calling thread alone; how far it got.
uint64_t scan_sequentially(block_window_c& window, volume_reader_c& volume, const carver_set_c& carvers,
                           carve_params& params, carve_report_s& report, bool& finished) {
    uint64_t volume_size = volume.size();
    uint64_t position = 0;
    finished = true;
    while (position < volume_size) {
        if (!wait_while_paused(params) || !window.reach(position)) {
            finished = false;
            break;
        }
        window.count_taken_up_to(position);
        uint64_t next = scan_window(window, volume, carvers, params, position, report);
        if (next == ~0ull) {
            finished = false;
            break;
        }
        position = next;
    }
    return position;
}

// Threads that measure: one per processor, within bounds; the test seam's count when set.
unsigned measuring_threads() {
    if (int forced = forced_workers.load(); forced > 0) return static_cast<unsigned>(forced);
    return std::clamp(std::thread::hardware_concurrency(), 1u, most_workers);
}

}  // namespace

namespace test {
void set_scan_threads(int count) {
    forced_workers.store(std::max(count, 0));
}
}  // namespace test

bool scan_volume(const platform::device_handle& device, const carver_set_c& carvers, carve_params& params,
                 carve_report_s& report) {
    uint64_t volume_size = platform::device_size(device);
    unsigned workers = measuring_threads();
    unreadable_count_s unreadable;
    block_window_c window(device, volume_size, params.stop, unreadable, workers > 1 ? parallel_scan_blocks : 2);
    if (!window.ok()) return false;
    cluster_grid_s grid;
    {
        volume_reader_c volume(device, volume_size, params.stop);
        grid = read_cluster_grid(volume);
    }
    bool finished = false;
    std::optional<uint64_t> position;
    if (workers > 1) position = scan_in_parallel(window, device, grid, carvers, params, report, workers, finished);
    if (!position) {  // one thread, or no thread could be started
        volume_reader_c volume(device, volume_size, params.stop);
        volume.set_grid(grid);
        position = scan_sequentially(window, volume, carvers, params, report, finished);
    }
    report.unreadable_blocks = unreadable.blocks;
    report.unreadable_bytes = unreadable.bytes;
    report.bytes_scanned = finished ? volume_size : std::min(*position, volume_size);
    if (finished) params.progress.store(1.0, std::memory_order_relaxed);
    return true;
}

}  // namespace calloway
