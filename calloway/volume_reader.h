#pragma once
// Bounded random access to the volume for the formats' length functions, which often need
// bytes beyond the scan's current block. Views inside that block come from it; others from a
// cache of two MiB, so memory stays bounded whatever the volume's size.
#include <atomic>
#include <cstdint>
#include <memory>

#include "calloway/big_buffer.h"
#include "calloway/block_window.h"
#include "platform/byte_reader.h"
#include "platform/device.h"

namespace calloway {

// Where a file can begin or break off: every unit bytes from origin on. Sectors, unless the
// volume's file system tells its cluster size.
struct cluster_grid_s {
    uint64_t unit = 512;
    uint64_t origin = 0;
    bool on_grid(uint64_t offset) const { return offset >= origin && (offset - origin) % unit == 0; }
    // The first boundary at or after offset.
    uint64_t next(uint64_t offset) const {
        if (offset <= origin) return origin;
        return origin + (offset - origin + unit - 1) / unit * unit;
    }
};

class volume_reader_c {
public:
    static constexpr size_t max_view = 1u << 20;

    volume_reader_c(platform::device_handle device, uint64_t volume_size, const std::atomic<int32_t>& stop);

    uint64_t size() const { return volume_size_; }
    bool stopping() const { return stop_.load(std::memory_order_relaxed) != 0; }
    // Lets views inside the span (the window's bytes where the scan tested the file's header)
    // come from it; null: every view is read.
    void set_block(const window_span_c* block) { block_ = block; }
    const cluster_grid_s& grid() const { return grid_; }
    void set_grid(const cluster_grid_s& grid) { grid_ = grid; }

    // Up to count bytes (at most max_view) at offset: fewer at the end of the volume, none when
    // any of them cannot be read or the scan is stopping. Valid until the next call.
    platform::byte_reader view(uint64_t offset, size_t count);

private:
    bool load(uint64_t offset, size_t count);

    platform::device_handle device_;
    uint64_t volume_size_;
    const std::atomic<int32_t>& stop_;
    const window_span_c* block_ = nullptr;
    cluster_grid_s grid_;
    big_buffer cache_;
    uint64_t cache_start_ = 0;
    size_t cache_length_ = 0;
};

}  // namespace calloway
