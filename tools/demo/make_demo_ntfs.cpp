// Writes the demo disk's NTFS volume: folders with files, some of them deleted, made by the
// test suite's NTFS builder.
//   make_demo_ntfs OUTPUT SIZE_BYTES
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/ntfs_builder.h"
#include "tools/demo/demo_samples.h"

namespace {

std::vector<uint8_t> text_file(const std::string& line, int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += line + " (line " + std::to_string(i) + ")\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> binary_file(size_t size, unsigned seed) {
    std::vector<uint8_t> data(size);
    for (auto& byte : data) {
        // A linear congruential step on the seed. The same seed therefore always yields the same
        // bytes, and each byte is taken from bits 16 to 23 of the new state.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_demo_ntfs OUTPUT SIZE_BYTES\n");
        return 2;
    }
    ntfs_fixture::volume_options_s options;
    options.volume_size = std::strtoull(argv[2], nullptr, 10);
    options.label = "DEMONTFS";
    ntfs_fixture::ntfs_builder_c builder(options);
    ntfs_fixture::entry_options_s deleted;
    deleted.deleted = true;

    // Parent 5 is used for every top-level entry here, including the root readme and the start of
    // each sample path below.
    uint64_t projects = builder.add_folder(5, "Projects");
    builder.add_file(projects, "plan.txt", text_file("The plan for the next release", 120));
    builder.add_file(projects, "budget.xlsx.txt", text_file("Budget figures", 300), deleted);
    uint64_t music = builder.add_folder(5, "Music");
    builder.add_file(music, "song.ogg.bin", binary_file(180000, 7), deleted);
    builder.add_file(music, "live.bin", binary_file(20000, 9));
    // The folder and the file inside it are each given the deleted options.
    uint64_t old = builder.add_folder(5, "Old photos", deleted);
    builder.add_file(old, "beach.jpg.bin", binary_file(90000, 11), deleted);
    builder.add_file(5, "readme.txt", text_file("Deleted from the root folder", 20), deleted);

    // Files of real formats, in folders of their own, as on the FAT volumes.
    std::map<std::string, uint64_t> folders;
    for (const auto& sample : demo::samples(3)) {
        uint64_t parent = 5;
        std::string path = sample.path.substr(1);
        // Walks the path one folder at a time. For "/Photos/2024/holiday-1.jpg" it makes key
        // "5/Photos", then "<id of Photos>/2024", and leaves "holiday-1.jpg" as the file name.
        for (size_t slash; (slash = path.find('/')) != std::string::npos; path = path.substr(slash + 1)) {
            // The key includes the parent's number, so equal folder names under different parents
            // stay separate, while repeated paths reuse one folder.
            const std::string key = std::to_string(parent) + "/" + path.substr(0, slash);
            auto it = folders.find(key);
            if (it == folders.end()) it = folders.emplace(key, builder.add_folder(parent, path.substr(0, slash))).first;
            parent = it->second;
        }
        builder.add_file(parent, path, sample.data, sample.deleted ? deleted : ntfs_fixture::entry_options_s{});
    }

    // A write failure gives exit code 1 with the builder's message; a wrong argument count gives
    // 2.
    if (!builder.write_image(argv[1])) {
        std::fprintf(stderr, "make_demo_ntfs: %s\n", builder.error().c_str());
        return 1;
    }
    return 0;
}
