#pragma once
// The search: every 512-byte boundary of the volume is tested against the signatures; after a
// file whose structure holds up, the search goes on behind its end.
#include "calloway/calloway.h"
#include "calloway/carver_set.h"
#include "platform/device.h"

namespace calloway {

constexpr uint64_t sector_size = 512;

// Marks the offset reported for a file put back together from two pieces; carve_seek to such an
// offset reads the pieces one after the other.
constexpr uint64_t pieces_flag = 1ull << 62;

// Returns when the end of the volume is reached or params.stop is set; false when the scan
// could not start (no memory for its buffers).
bool scan_volume(const platform::device_handle& device, const carver_set_c& carvers, carve_params& params,
                 carve_report_s& report);

namespace test {
// How many threads measure candidate files (0: one per processor, at most 8). With 1 the scan
// runs on the calling thread alone. For tests and benchmarks; never used by the program.
void set_scan_threads(int count);
}  // namespace test

}  // namespace calloway
