// The exFAT engine's store as folders and rows: root = key 0; folders: folder bit and holding
// files; rows: every other record.
#include "engines/exfat_recovery.h"
#include "results/engine_results.h"
#include "results/folder_walk.h"

namespace {

bool is_folder(const exfat_record_s* record) {
    return record->attributes & exfat_recovery_c::attribute_folder;
}

}  // namespace

result_tree_s build_exfat_folders(recovery_base_c* engine) {
    auto* exfat = dynamic_cast<exfat_recovery_c*>(engine);
    if (!exfat) return {};
    auto root = exfat->records().find(0);
    if (root == exfat->records().end()) return {};
    result_tree_s tree = tree_with_root(root->second.get());
    add_folders(
        tree, root->second.get(),
        [](const exfat_record_s* record) {
            std::vector<const exfat_record_s*> shown;
            for (const exfat_record_s* child : record->children)
                if (is_folder(child) && child->holds_files) shown.push_back(child);
            return shown;
        },
        [](const exfat_record_s* record) { return QString::fromStdU16String(record->name); });
    return tree;
}

QList<recovery_item_s> exfat_rows(const void* record) {
    QList<recovery_item_s> rows;
    for (const exfat_record_s* child : static_cast<const exfat_record_s*>(record)->children) {
        if (is_folder(child)) continue;
        recovery_item_s row;
        row.name = QString::fromStdU16String(child->name);
        row.size = child->size;
        row.time1 = child->write_time;
        row.time2 = child->create_time;
        row.id = child->key;
        row.attributes = child->attributes;
        rows.append(row);
    }
    return rows;
}
