/*
 * Lists the recovery engines in a fixed order, each with a kind, a name, a deep-scan flag, a test
 * of the volume's file-system name, a factory, a volume check, a folder builder and a row builder.
 * choose_engine_entry walks the table in order and returns the first match. engine_entry looks an
 * entry up by kind. The row adapters discard the engine argument, which only deep_rows uses.
 */
#include "results/engine_table.h"

#include "engines/exfat_recovery.h"
#include "engines/fat_recovery.h"
#include "engines/ntfs_recovery.h"
#include "engines/raw_recovery.h"
#include "results/engine_results.h"
#include "results/volume_checks.h"
#include "platform/data_files.h"
#include "platform/trace.h"

namespace {

template <typename Engine>
std::unique_ptr<recovery_base_c> make_engine() {
    return std::make_unique<Engine>();
}

// The function-local static runs carve_init on the first call only, even when several threads call
// at once; later calls just build the engine.
std::unique_ptr<recovery_base_c> make_deep_engine() {
    // The carving configuration is read once per run, before the first deep engine exists.
    static const bool configured = [] {
        // A copy in the current folder overrides the one shipped beside the program or installed.
        std::string path = platform::find_data_file("Tarnwell.conf");
        // When find_data_file finds nothing, this relative path goes to carve_init as is, resolved
        // against the current folder.
        if (path.empty()) path = "./Tarnwell.conf";
        platform::tracef("carving configuration %s\n", path.c_str());
        carve_init(path.c_str());
        return true;
    }();
    (void)configured;
    return std::make_unique<raw_recovery_c>();
}

bool takes_fat(const volume_item_s& volume) {
    return volume.file_system.startsWith("FAT");  // "FAT" (12 and 16) and "FAT32", case as given
}

bool takes_ntfs(const volume_item_s& volume) {
    return volume.file_system == "NTFS";
}

bool takes_exfat(const volume_item_s& volume) {
    return volume.file_system == "exFAT";
}

// The deep engine never matches on file system, so it is chosen only when a deep scan is asked
// for.
bool takes_none(const volume_item_s&) {
    return false;
}

QList<recovery_item_s> fat_rows_of(recovery_base_c*, const void* record) {
    return fat_rows(record);
}

QList<recovery_item_s> ntfs_rows_of(recovery_base_c*, const void* record) {
    return ntfs_rows(record);
}

QList<recovery_item_s> exfat_rows_of(recovery_base_c*, const void* record) {
    return exfat_rows(record);
}

}  // namespace

const std::vector<engine_entry_s>& engine_table() {
    static const std::vector<engine_entry_s> table{
        {engine_fat, "fat", false, takes_fat, make_engine<fat_recovery_c>, check_fat_volume, build_fat_folders,
         fat_rows_of},
        {engine_ntfs, "ntfs", false, takes_ntfs, make_engine<ntfs_recovery_c>, check_ntfs_volume,
         build_ntfs_folders, ntfs_rows_of},
        {engine_exfat, "exfat", false, takes_exfat, make_engine<exfat_recovery_c>, check_exfat_volume,
         build_exfat_folders, exfat_rows_of},
        {engine_deep, "deep", true, takes_none, make_deep_engine, check_carving_volume, build_deep_folders,
         deep_rows},
    };
    return table;
}

const engine_entry_s* engine_entry(engine_kind_e kind) {
    for (const auto& entry : engine_table())
        if (entry.kind == kind) return &entry;
    return nullptr;
}

const engine_entry_s* choose_engine_entry(const volume_item_s& volume, bool deep) {
    for (const auto& entry : engine_table()) {
        // A deep request returns the first deep entry whatever the volume. Otherwise the first
        // non-deep entry whose test accepts the file-system name wins.
        if (deep ? entry.deep : (!entry.deep && entry.takes(volume))) return &entry;
    }
    return nullptr;
}
