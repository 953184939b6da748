/*
 * Gives a file's bytes by offset from its start, read through the volume reader, either in one
 * piece or as two pieces joined across a gap of other data. Offsets before gap_at map to start_ +
 * offset, and those at or after it map to start_ + gap_length_ + offset. view returns one bounded
 * view and stitches the pieces into its own buffer when a view spans the joint. read and find
 * build on view by walking consecutive views, and limit_ bounds every offset.
 */
#include "calloway/format.h"

#include <algorithm>
#include <cstring>

namespace calloway {

// The copy keeps the start, but its limit shrinks so that the second piece stays inside the
// volume. For example, with a volume of 1000, a start of 100 and a gap of 300, room is 600, so the
// limit becomes at most 600.
source_c source_c::with_gap(uint64_t gap_at, uint64_t gap_length) const {
    source_c pieces(volume_, start_, limit_);
    pieces.gap_at_ = gap_at;
    pieces.gap_length_ = gap_length;
    uint64_t room = volume_.size() > start_ + gap_length ? volume_.size() - start_ - gap_length : 0;
    pieces.limit_ = std::min(limit_, room);
    return pieces;
}

platform::byte_reader source_c::view(uint64_t offset, size_t count) {
    if (offset >= limit_) return {};
    count = static_cast<size_t>(std::min<uint64_t>({count, limit_ - offset, volume_reader_c::max_view}));
    // With no gap, or with the whole view before the joint, the volume bytes are read straight at
    // start_ + offset.
    if (gap_length_ == 0 || offset + count <= gap_at_) return volume_.view(start_ + offset, count);
    // When the whole view lies after the joint, the gap_length_ bytes of other data are skipped.
    if (offset >= gap_at_) return volume_.view(start_ + gap_length_ + offset, count);
    // Across the joint: both parts, copied side by side.
    size_t first = static_cast<size_t>(gap_at_ - offset);
    // The joined bytes live in stitched_, so a stitched view stays valid only until the next view
    // that crosses the joint.
    stitched_.resize(count);
    platform::byte_reader before = volume_.view(start_ + offset, first);
    // The part before the joint must come whole. It is copied before the second read, since a
    // volume view lasts only until the next call.
    if (before.size() != first) return {};
    std::memcpy(stitched_.data(), before.data(), first);
    // The part after the joint may come short or empty, and the returned view then ends where it
    // ends.
    platform::byte_reader after = volume_.view(start_ + gap_length_ + gap_at_, count - first);
    std::memcpy(stitched_.data() + first, after.data(), after.size());
    return platform::byte_reader(stitched_.data(), first + after.size());
}

bool source_c::read(uint64_t offset, void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        platform::byte_reader bytes = view(offset, count);
        // An empty view (past the limit, unreadable, or stopping) fails the whole read, and the
        // destination may then hold part of the bytes.
        if (bytes.size() == 0) return false;
        std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
        offset += bytes.size();
        count -= bytes.size();
    }
    return true;
}

std::optional<uint64_t> source_c::find(std::string_view needle, uint64_t from, uint64_t to) {
    // A needle of at most half a view keeps the overlap below small enough that a full view always
    // advances by at least half a view.
    if (needle.empty() || needle.size() > volume_reader_c::max_view / 2) return std::nullopt;
    to = std::min(to, limit_);
    while (from < to && to - from >= needle.size()) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(volume_reader_c::max_view, to - from));
        platform::byte_reader bytes = view(from, want);
        if (bytes.size() < needle.size()) return std::nullopt;
        const void* hit = memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
        if (hit) return from + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes.data());
        // This view already reached to, so there is nothing left to search.
        if (bytes.size() == to - from) return std::nullopt;
        // For example, with a 4-byte needle and a 1 MiB view from 0, the next view starts at
        // 1048573, so a needle starting in the last three bytes is seen again.
        from += bytes.size() - (needle.size() - 1);  // a needle may straddle two views
    }
    return std::nullopt;
}

}  // namespace calloway
