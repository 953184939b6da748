/*
 * Holds the expected outcome of each recovery case in a static table and builds the FAT image they
 * run on: three deleted root files with distinct byte patterns, plus the disk offset of the
 * cluster to make unreadable.
 */
#include "tests/results/recovery_cases.h"

#include "tests/fixtures/fat_image_builder.h"

namespace recovery_cases {

const std::vector<case_s>& cases() {
    static const std::vector<case_s> list{
        {case_e::all_good, "all_good", 3, 0, false},
        {case_e::one_read_failing, "one_read_failing", 2, 1, false},
        {case_e::stop_during_file, "stop_during_file", 0, 0, true},
    };
    return list;
}

volume_s make_volume() {
    using namespace fat_fixture;
    constexpr uint32_t clusters_per_file = 20;  // 10 KiB: more than one read step
    fat_image volume(geometry_for_clusters(5000));
    volume_s made;
    const char* names11[] = {"ALPHA   BIN", "BRAVO   BIN", "CHARLIE BIN"};
    for (uint32_t i = 0; i < 3; ++i) {
        // Files start at clusters 100, 140 and 180 and each spans 20 clusters, so they never
        // overlap.
        const uint32_t first = 100 + i * 40;
        std::vector<uint8_t> content(clusters_per_file * 512 - 100 * i);
        // The b >> 9 term shifts the pattern every 512 bytes, so a cluster read from the wrong
        // place does not match.
        for (size_t b = 0; b < content.size(); ++b) content[b] = static_cast<uint8_t>(b * 7 + i * 31 + (b >> 9));
        dir_entry entry = short_entry(names11[i], 0x20, first, static_cast<uint32_t>(content.size()));
        entry[0] = 0xE5;
        volume.put_root_entry(i, entry);
        volume.put_data(first, content);
        made.contents.push_back(content);
        if (i == 1) made.bad_offset = volume.cluster_sector(first + clusters_per_file - 1) * 512;
    }
    made.disk = std::make_shared<std::vector<uint8_t>>(volume.to_bytes());
    return made;
}

}  // namespace recovery_cases
