/*
 * Builds a result tree and a folder's rows through the engine table entry for the kind. An unknown
 * kind or a null record gives nothing, and so does a tree whose "/" has neither subfolders nor
 * rows of its own.
 */
#include "results/result_rules.h"

#include <QStringList>

#include "results/engine_table.h"

QString result_tree_s::path_of(int node) const {
    return "/" + components_of(node).join('/');
}

QStringList result_tree_s::components_of(int node) const {
    QStringList parts;
    // Walks the parent links up to node 0, whose name is never added: node 0 gives no parts, so
    // path_of(0) is "/".
    for (int at = node; at > 0; at = nodes[static_cast<size_t>(at)].parent)
        parts.prepend(nodes[static_cast<size_t>(at)].name);
    return parts;
}

result_tree_s build_result_folders(engine_kind_e kind, recovery_base_c* engine) {
    const engine_entry_s* entry = engine_entry(kind);
    if (!entry) return {};
    result_tree_s tree = entry->folders(engine);
    if (tree.nodes.empty()) return {};
    bool shown = !tree.nodes[0].children.empty() || !folder_rows(kind, engine, tree.nodes[0].record).isEmpty();
    return shown ? tree : result_tree_s{};
}

QList<recovery_item_s> folder_rows(engine_kind_e kind, recovery_base_c* engine, const void* record) {
    const engine_entry_s* entry = engine_entry(kind);
    if (!record || !entry) return {};
    return entry->rows(engine, record);
}
