/*
 * Lists where a split file may be rejoined. Both lists step by the volume's cluster unit and are
 * bounded by max_joints or max_gap.
 */
#include "calloway/rejoin.h"

namespace calloway {

std::vector<uint64_t> joint_candidates(const source_c& file, uint64_t from, uint64_t to) {
    std::vector<uint64_t> joints;
    const cluster_grid_s& grid = file.volume().grid();
    // from is at least 1, so no joint falls at the file's first byte.
    uint64_t first = grid.next(file.start() + std::max<uint64_t>(from, 1));
    uint64_t last = file.start() + std::min(to, file.limit());
    if (first > last) return joints;
    // last is aligned down to a whole number of units from first. For example, with first 4096,
    // last 13000 and unit 4096, at is 12288, and the loop yields 12288, 8192 and 4096.
    uint64_t at = first + (last - first) / grid.unit * grid.unit;
    for (; joints.size() < max_joints; at -= grid.unit) {
        joints.push_back(at - file.start());
        // This stops before at could drop below first or wrap.
        if (at < first + grid.unit) break;
    }
    return joints;
}

std::vector<uint64_t> gap_candidates(const source_c& file, uint64_t joint) {
    std::vector<uint64_t> gaps;
    uint64_t unit = file.volume().grid().unit;
    uint64_t size = file.volume().size();
    // The gaps are unit, 2·unit and so on up to max_gap, while the second piece's start is still
    // inside the volume.
    for (uint64_t gap = unit; gap <= max_gap && file.start() + joint + gap < size; gap += unit) gaps.push_back(gap);
    return gaps;
}

}  // namespace calloway
