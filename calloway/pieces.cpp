/*
 * Finds a two-piece file's layout again from the device alone. It opens a volume reader with the
 * volume's cluster grid and copies the lookahead bytes at start. It then lets the built-in carvers
 * with default config match a file there and returns the gap that match reports.
 */
#include "calloway/pieces.h"

#include <atomic>
#include <vector>

#include "calloway/block_window.h"
#include "calloway/carver_set.h"
#include "calloway/cluster_grid.h"
#include "calloway/formats/registry.h"

namespace calloway {

std::optional<piece_map_s> find_pieces(const platform::device_handle& device, uint64_t start) {
    // The reader's stop flag is a constant zero, so these reads are never cut short.
    static const std::atomic<int32_t> never_stop{0};
    uint64_t size = platform::device_size(device);
    if (start >= size) return std::nullopt;
    volume_reader_c volume(device, size, never_stop);
    volume.set_grid(read_cluster_grid(volume));
    platform::byte_reader view = volume.view(start, block_window_c::lookahead);
    std::vector<uint8_t> head(view.data(), view.data() + view.size());  // the formats' reads reuse the view
    carver_set_c carvers(builtin_formats(), carve_config_s{});
    auto file = carvers.match(platform::byte_reader(head.data(), head.size()), volume, start);
    // Both no match and a match in one piece (gap_length 0) give nothing.
    if (!file || file->gap_length == 0) return std::nullopt;
    return piece_map_s{start, file->gap_at, file->gap_length, file->length};
}

}  // namespace calloway
