#include "tests/fuzz/engine_fuzz.h"

#include <unistd.h>

#include <QString>

#include "devices/volume_list.h"
#include "engines/recovery_base.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {
namespace {

constexpr int volume_limit = 4;
constexpr int extract_limit = 8;

void scan_and_recover(recovery_base_c& engine, engine_kind_e kind, const volume_item_s& volume) {
    engine.reset();
    engine.set_volume(volume);
    engine.start();
    engine.wait();
    result_tree_s tree = build_result_folders(kind, &engine);
    int extracted = 0;
    for (size_t node = 0; node < tree.nodes.size(); ++node) {
        tree.path_of(static_cast<int>(node));
        for (const recovery_item_s& row : folder_rows(kind, &engine, tree.nodes[node].record)) {
            QString path;
            engine.full_path(row.id, path);
            if (extracted >= extract_limit) continue;
            QString target = QString::fromStdString(scratch_folder()) + "/" + QString::number(extracted++);
            engine.extract(row.id, target);
        }
    }
    clear_scratch();
}

}  // namespace

void scan_every_volume(recovery_base_c& engine, engine_kind_e kind, const uint8_t* data, size_t size) {
    prepare_memory_disk();
    load_disk(data, size);
    enumerate_volumes();
    int scanned = 0;
    for (const volume_item_s& volume : volume_list()) {
        if (volume.device_name.isEmpty()) continue;  // the heading record
        if (scanned++ == volume_limit) break;
        scan_and_recover(engine, kind, volume);
    }
    // An engine logs each failed start to a file in the current folder (scripts/fuzz.sh runs
    // the fuzzers in a folder of their own): it must not grow with every input.
    ::unlink("Ostrel.log");
    require_disk_unchanged();
}

}  // namespace fuzz
