#pragma once
// Where to look for the second piece of a file whose check failed: the first piece ends at a
// cluster boundary before the failure, the second begins at a cluster boundary a little further
// on. Bounded, so that a damaged file costs the scan little.
#include <vector>

#include "calloway/format.h"

namespace calloway {

constexpr uint64_t max_gap = 8 * MiB;    // how far behind its first piece a second is looked for
constexpr size_t max_joints = 256;       // first-piece ends tried per file

// File offsets in [from, to] at which the first piece may end, the nearest to `to` first.
std::vector<uint64_t> joint_candidates(const source_c& file, uint64_t from, uint64_t to);

// Distances from the first piece's end to the second's start, nearest first; the second piece
// must lie on the volume.
std::vector<uint64_t> gap_candidates(const source_c& file, uint64_t joint);

}  // namespace calloway
