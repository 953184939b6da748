#pragma once
// A file that a scan put back together from two pieces is reported at its start offset with
// pieces_flag set. Reading it later finds its pieces again the way the scan did, from the
// volume's bytes alone, so that scan files need to hold nothing more than the offset.
#include <optional>

#include "platform/device.h"

namespace calloway {

struct piece_map_s {
    uint64_t start = 0;       // the first piece's first byte on the volume
    uint64_t gap_at = 0;      // its length
    uint64_t gap_length = 0;  // the distance to the second piece
    uint64_t length = 0;      // the whole file
};

// The pieces of the two-piece file that starts at start; nothing when no such file is there
// (any more).
std::optional<piece_map_s> find_pieces(const platform::device_handle& device, uint64_t start);

}  // namespace calloway
