/*
 * Presents the volume as a moving window over blocks from block_reader_c. window_span_c holds one
 * taken block together with a view that starts at a chosen position, plus the unreadable ranges
 * inside that view, and it gives the block back when destroyed. span_ is shared, so copies keep a
 * block alive after the window has moved on. reach() keeps at least lookahead bytes readable past
 * a position. It records blocks holding unreadable data in uncounted_, which count_taken_up_to()
 * adds to the totals and forget_taken_from() discards.
 */
#include "calloway/block_window.h"

#include <algorithm>
#include <cstring>

#include "platform/trace.h"

namespace calloway {

window_span_c::window_span_c(block_reader_c& reader, std::unique_ptr<block_reader_c::block_s> block, uint64_t start,
                             const uint8_t* data, size_t length, std::vector<byte_range_s> unreadable)
    : reader_(reader), block_(std::move(block)), start_(start), data_(data), length_(length),
      unreadable_(std::move(unreadable)) {}

window_span_c::~window_span_c() {
    reader_.give_back(std::move(block_));
}

// Half-open overlap test: a range [100, 200) hides a query at 150 of 10 bytes, but not one at 200.
bool window_span_c::readable(uint64_t offset, uint64_t count) const {
    for (const byte_range_s& range : unreadable_)
        if (range.offset < offset + count && offset < range.offset + range.count) return false;
    return true;
}

block_window_c::block_window_c(platform::device_handle device, uint64_t volume_size, const std::atomic<int32_t>& stop,
                               unreadable_count_s& unreadable, int blocks)
    : volume_size_(volume_size), unreadable_(unreadable),
      reader_(std::move(device), volume_size, stop, block_size, lookahead, blocks) {}

bool block_window_c::reach(uint64_t position, bool fresh) {
    const window_span_c* old = fresh ? nullptr : span_.get();
    bool inside = old && position >= old->start() && position < old->end();
    // Nothing is read while lookahead bytes remain past position, or when the span already ends at
    // the volume's end.
    if (inside && (position + lookahead <= old->end() || old->end() == volume_size_)) return true;
    // The block after this one when it holds position (the bytes from position to its start
    // kept in front of it, fewer than lookahead); else the search jumped far: a block there.
    uint64_t next = old ? old->end() : 0;
    // For example, with a span of [0, 4 MiB) and position 100 bytes before its end, the block at 4
    // MiB is taken and those 100 bytes are copied in front of it.
    bool sequential = old && position >= old->start() && position < next + block_size;
    auto block = reader_.take(sequential ? next : position);
    // On stop, false is returned and the previous span stays in place.
    if (!block) return false;
    if (!block->unreadable.empty()) uncounted_.push_back({position, block->offset, block->unreadable});
    uint8_t* block_data = block->storage.get() + lookahead;
    uint8_t* front = block_data + (position - block->offset);
    if (position < block->offset) {
        front = block_data - (block->offset - position);
        // This copy reads from the old block, so it must happen before span_ is replaced, which
        // may give that block back.
        std::memcpy(front, old->data_at(position), block->offset - position);
    }
    std::vector<byte_range_s> unreadable;
    // Only the old unreadable ranges that reach past position stay within the new span.
    if (inside)
        std::copy_if(old->unreadable().begin(), old->unreadable().end(), std::back_inserter(unreadable),
                     [&](const byte_range_s& r) { return r.offset + r.count > position; });
    unreadable.insert(unreadable.end(), block->unreadable.begin(), block->unreadable.end());
    auto length = static_cast<size_t>(block->offset + block->length - position);
    span_ = std::make_shared<const window_span_c>(reader_, std::move(block), position, front, length,
                                                  std::move(unreadable));
    return true;
}

// Counting stops at the first entry reached after position, so this relies on uncounted_ being in
// rising reached_at order, as reach() appends it.
void block_window_c::count_taken_up_to(uint64_t position) {
    auto counted = std::find_if(uncounted_.begin(), uncounted_.end(),
                                [&](const taken_s& taken) { return taken.reached_at > position; });
    for (auto it = uncounted_.begin(); it != counted; ++it) {
        for (const byte_range_s& range : it->unreadable) {
            ++unreadable_.blocks;
            unreadable_.bytes += range.count;
            platform::tracef("Calloway: unreadable block at byte %llu (%llu bytes) skipped\n",
                             static_cast<unsigned long long>(range.offset),
                             static_cast<unsigned long long>(range.count));
        }
    }
    uncounted_.erase(uncounted_.begin(), counted);
}

void block_window_c::forget_taken_from(uint64_t offset) {
    // Entries for blocks starting at or after offset are dropped without being counted.
    std::erase_if(uncounted_, [&](const taken_s& taken) { return taken.offset >= offset; });
}

}  // namespace calloway
