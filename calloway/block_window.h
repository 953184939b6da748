#pragma once
// The scan's sequential view of the volume: large blocks one after the other, with the end of
// the previous block kept in front so that a header near a block's end is still tested whole.
// Unreadable units of a block read as zero; they are counted and traced once the scan has
// passed the place where it took the block (a scan that measures ahead may take a block it
// then jumps over, and such a block is not counted).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "calloway/block_reader.h"
#include "platform/device.h"

namespace calloway {

struct unreadable_count_s {
    uint64_t blocks = 0;
    uint64_t bytes = 0;
};

// The window's bytes at one place, unchanged while it lives: measures running on other threads
// keep the span they started with after the window moved on. The block goes back to its reader
// when the last holder lets go, so every span must be gone before the window is.
class window_span_c {
public:
    window_span_c(block_reader_c& reader, std::unique_ptr<block_reader_c::block_s> block, uint64_t start,
                  const uint8_t* data, size_t length, std::vector<byte_range_s> unreadable);
    ~window_span_c();
    window_span_c(const window_span_c&) = delete;
    window_span_c& operator=(const window_span_c&) = delete;

    uint64_t start() const { return start_; }
    uint64_t end() const { return start_ + length_; }
    // The bytes at a position inside [start(), end()).
    const uint8_t* data_at(uint64_t position) const { return data_ + (position - start_); }
    // True when no unreadable unit overlaps [offset, offset + count).
    bool readable(uint64_t offset, uint64_t count) const;
    const std::vector<byte_range_s>& unreadable() const { return unreadable_; }

private:
    block_reader_c& reader_;
    std::unique_ptr<block_reader_c::block_s> block_;
    uint64_t start_;
    const uint8_t* data_;
    size_t length_;
    std::vector<byte_range_s> unreadable_;  // inside the span
};

class block_window_c {
public:
    static constexpr size_t block_size = 8u << 20;
    static constexpr size_t lookahead = 64u << 10;  // bytes a header test may see past its position

    // blocks: how many blocks may exist at once (the window's, the one read ahead, and those
    // measures elsewhere still hold).
    block_window_c(platform::device_handle device, uint64_t volume_size, const std::atomic<int32_t>& stop,
                   unreadable_count_s& unreadable, int blocks = 2);

    bool ok() const { return reader_.ok(); }

    // Makes [position, position + lookahead) present, or up to the end of the volume. A position
    // less than a block past the window continues it; one further is a jump (a block read
    // there). fresh: a jump whatever the distance. False when the scan is stopping.
    bool reach(uint64_t position, bool fresh = false);

    uint64_t start() const { return span_ ? span_->start() : 0; }
    uint64_t end() const { return span_ ? span_->end() : 0; }
    const uint8_t* data_at(uint64_t position) const { return span_->data_at(position); }
    bool readable(uint64_t offset, uint64_t count) const { return !span_ || span_->readable(offset, count); }
    const std::shared_ptr<const window_span_c>& span() const { return span_; }

    // Counts the unreadable units of the blocks taken at or before position.
    void count_taken_up_to(uint64_t position);
    // Forgets the blocks taken from offset on, uncounted: the scan jumped over them.
    void forget_taken_from(uint64_t offset);

private:
    struct taken_s {
        uint64_t reached_at;  // the position the window was asked for
        uint64_t offset;      // the block's
        std::vector<byte_range_s> unreadable;
    };

    uint64_t volume_size_;
    unreadable_count_s& unreadable_;
    block_reader_c reader_;
    std::vector<taken_s> uncounted_;
    std::shared_ptr<const window_span_c> span_;  // after reader_: it gives its block back to it
};

}  // namespace calloway
