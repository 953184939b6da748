#pragma once
// The recovery cases both front ends are checked against: a crafted FAT volume with three
// deleted files in its root, and what a run gives when all goes well, when one file's last
// cluster cannot be read, and when the user stops during the first file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recovery_cases {

enum class case_e { all_good, one_read_failing, stop_during_file };

struct case_s {
    case_e which;
    const char* name;
    unsigned written;
    unsigned failed;
    bool stopped;
};

const std::vector<case_s>& cases();

// The volume's three files, in directory order (the order of the engine's rows).
struct volume_s {
    std::shared_ptr<std::vector<uint8_t>> disk;
    std::vector<std::vector<uint8_t>> contents;
    uint64_t bad_offset = 0;  // the last cluster of the second file, for one_read_failing
};

// Makes the volume; attach it as the in-memory disk "mem:" + name.
volume_s make_volume();

}  // namespace recovery_cases
