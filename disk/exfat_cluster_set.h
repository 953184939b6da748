#pragma once
// A set of clusters kept as disjoint runs: what a walk has already given to one stream, so that
// however a volume's structures point into each other, each cluster is taken at most once.
#include <cstdint>
#include <map>
#include <vector>

#include "disk/exfat_reader.h"

class exfat_cluster_set_c {
public:
    bool contains(uint32_t cluster) const;
    // Adds the run and returns its parts that were not in the set before, in ascending order.
    std::vector<exfat_run_s> take(exfat_run_s run);
    // How many clusters the set holds.
    uint64_t size() const { return size_; }
    void clear();

private:
    std::map<uint64_t, uint64_t> runs_;  // first -> end (exclusive); runs neither overlap nor touch
    uint64_t size_ = 0;
};
