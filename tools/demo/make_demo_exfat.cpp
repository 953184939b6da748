// Writes the demo disk's exFAT volume from a folder of files, marking the given paths deleted
// (a deleted folder takes everything below it along), made by the test suite's exFAT builder.
//   make_demo_exfat OUTPUT SIZE_BYTES PARTITION_START_SECTOR FOLDER [DELETED_PATH...]
// DELETED_PATH is relative to FOLDER ("Photos/2024/holiday-2.jpg").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/exfat_builder.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void add_tree(exfat_fixture::exfat_builder_c& builder, int parent, const fs::path& folder, const fs::path& top,
              const std::set<std::string>& deleted, bool below_deleted) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& path : entries) {
        exfat_fixture::entry_options_s options;
        options.deleted = below_deleted || deleted.count(fs::relative(path, top).string());
        const std::string name = path.filename().string();
        if (fs::is_directory(path))
            add_tree(builder, builder.add_folder(parent, name, options), path, top, deleted, options.deleted);
        else
            builder.add_file(parent, name, read_all(path), options);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_demo_exfat OUTPUT SIZE_BYTES PARTITION_START_SECTOR FOLDER [DELETED_PATH...]\n");
        return 2;
    }
    exfat_fixture::volume_options_s options;
    options.volume_bytes = std::strtoull(argv[2], nullptr, 10);
    options.partition_offset = std::strtoull(argv[3], nullptr, 10);
    options.label = "DEMOEXFAT";
    exfat_fixture::exfat_builder_c builder(options);
    std::set<std::string> deleted(argv + 5, argv + argc);
    add_tree(builder, exfat_fixture::exfat_builder_c::root, argv[4], argv[4], deleted, false);
    if (!builder.write_image(argv[1])) {
        std::fprintf(stderr, "make_demo_exfat: %s\n", builder.error().c_str());
        return 1;
    }
    return 0;
}
