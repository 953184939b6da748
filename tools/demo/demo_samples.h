#pragma once
// Files of real formats for the demo disk, so that a deep scan has something to find and a
// preview something to show: pictures, a PDF and a ZIP archive, different on each volume.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct sample_s {
    std::string path;  // where it goes on the volume ("/Photos/2024/holiday-1.jpg")
    bool deleted;      // deleted again after copying
    std::vector<uint8_t> data;
};

// The samples of volume n (1 FAT32, 2 FAT16, 3 NTFS, ...).
std::vector<sample_s> samples(int volume);

}  // namespace demo
