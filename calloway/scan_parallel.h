#pragma once
// The search with the formats' measures spread over several threads. The calling thread walks
// the window and tests the headers, as the sequential search does; each position where a header
// matched becomes a job for the pool; the calling thread then takes the results in position
// order and does what the sequential search does with them: reports the file, goes on behind
// it, passes over the jobs inside it. A measure depends only on its position and the volume's
// bytes (and the window it started in, for unreadable units), so the files found, their order
// and the counts are the sequential search's.
#include <optional>

#include "calloway/block_window.h"
#include "calloway/calloway.h"
#include "calloway/carver_set.h"
#include "calloway/volume_reader.h"
#include "platform/device.h"

namespace calloway {

// The blocks its window needs: those the jobs ahead still hold (their 32 MiB touch up to five
// windows, the last the window's own), one a dropped measure may still hold, and the one read
// ahead.
constexpr int parallel_scan_blocks = 7;

// How far the search gets (finished: to the end); nothing when the threads could not be
// started, and then nothing was searched yet. The window must be fresh.
std::optional<uint64_t> scan_in_parallel(block_window_c& window, const platform::device_handle& device,
                                         const cluster_grid_s& grid, const carver_set_c& carvers,
                                         carve_params& params, carve_report_s& report, unsigned threads,
                                         bool& finished);

}  // namespace calloway
