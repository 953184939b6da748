/*
 * Holds clusters as a map from each run's first cluster to its exclusive end, so contains and take
 * both find neighbouring runs with upper_bound. take merges every run it overlaps or touches into
 * one entry, and size_ grows only by the clusters that were new.
 */
#include "disk/exfat_cluster_set.h"

#include <algorithm>
#include <iterator>

bool exfat_cluster_set_c::contains(uint32_t cluster) const {
    auto after = runs_.upper_bound(cluster);
    // Only the run before the first one starting after cluster can hold it. With {10->15},
    // contains(14) is true and contains(15) is false.
    return after != runs_.begin() && std::prev(after)->second > cluster;
}

std::vector<exfat_run_s> exfat_cluster_set_c::take(exfat_run_s run) {
    std::vector<exfat_run_s> fresh;
    if (run.count == 0) return fresh;
    const uint64_t start = run.first;
    const uint64_t end = start + run.count;
    uint64_t low = start, high = end, cursor = start;
    // Every run that overlaps or touches [start, end) is merged into one.
    auto it = runs_.upper_bound(start);
    // A run ending exactly at start touches the new run, so it is merged as well.
    if (it != runs_.begin() && std::prev(it)->second >= start) --it;
    while (it != runs_.end() && it->first <= end) {
        // With {10->15, 20->25}, taking {12, 10} (12..22) yields the gap {15, 5}. Both runs become
        // 10->25, and size_ grows by 5.
        if (it->first > cursor) fresh.push_back({static_cast<uint32_t>(cursor), static_cast<uint32_t>(it->first - cursor)});
        cursor = std::max(cursor, it->second);
        low = std::min(low, it->first);
        high = std::max(high, it->second);
        it = runs_.erase(it);
    }
    if (cursor < end) fresh.push_back({static_cast<uint32_t>(cursor), static_cast<uint32_t>(end - cursor)});
    runs_[low] = high;
    for (const exfat_run_s& part : fresh) size_ += part.count;
    return fresh;
}

void exfat_cluster_set_c::clear() {
    runs_.clear();
    size_ = 0;
}
