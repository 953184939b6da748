// Folders the walk cannot reach: a deleted folder's chain is cleared, so the walk lists only its
// first cluster, and a deleted folder inside a deleted folder may have lost its entry with the
// parent's later clusters. Their clusters still hold their entries; the search of free clusters
// finds them, and here they are put back into the tree:
// - a later cluster goes to the folder whose cluster it directly follows on disk, when that
//   cluster's entries run to its end; else to the folder that the ".." of its subfolders names;
//   else to the folder whose full last cluster lists, last, the data that ends right before it;
// - a folder's first cluster goes below the folder its ".." names, when the tree has it;
// - the rest goes below the unknown folder at the root.
#include <algorithm>
#include <map>
#include <set>

#include "disk/fat_directory_search.h"
#include "disk/fat_slots.h"
#include "engines/fat_recovery.h"
#include "platform/trace.h"

struct fat_recovery_c::lost_folders_s {
    std::vector<fat_found_cluster_s> found;
    std::map<uint32_t, fat_cluster_look_s> starts;  // first clusters not placed yet
    std::vector<std::vector<uint32_t>> loose;        // pieces of folders with no folder to go to
};

void fat_recovery_c::recover_lost_folders() {
    lost_folders_s lost;
    fat_volume& volume = *fat_slot(fat_slot_user::scan_engine).volume;
    const double walked = progress();
    uint8_t result = fat_search_directory_clusters(volume, lost.found, [&](double fraction) {
        set_progress(std::max(walked, std::min(fraction, 0.99)));
        return wait_while_paused();
    });
    if (result != fat_ok) platform::tracef("fat directory search failed %d.\n", static_cast<int>(result));
    if (stop() != 0) return;
    platform::tracef("directory clusters found free: %d\n", static_cast<int>(lost.found.size()));
    attach_continuations(lost);
    place_lost_folders(lost);
    // Clusters meant for a folder that never came to be listed go with the rest.
    for (auto& [folder, clusters] : continuations_) lost.loose.push_back(std::move(clusters));
    continuations_.clear();
    std::sort(lost.loose.begin(), lost.loose.end());
    for (std::vector<uint32_t>& piece : lost.loose) {
        if (stop() != 0) return;
        uint32_t head = piece.front();
        piece.erase(piece.begin());
        walk_found(unknown_folder().first_cluster, head, std::move(piece));
    }
}

// A run of found clusters read as one part of a folder, and the folder it belongs to.
struct fat_recovery_c::piece_s {
    std::vector<const fat_found_cluster_s*> clusters;
    uint32_t folder = unknown_folder_key;  // unknown_folder_key until known
};

void fat_recovery_c::attach_continuations(lost_folders_s& lost) {
    for (const fat_found_cluster_s& item : lost.found)
        if (item.look.kind == fat_cluster_kind::folder_start) lost.starts[item.cluster] = item.look;
    std::vector<piece_s> pieces = cut_pieces(lost);
    follow_written_data(pieces);
    for (const piece_s& piece : pieces) {
        bool headed = piece.folder == piece.clusters.front()->cluster;
        std::vector<uint32_t>& into = piece.folder == unknown_folder_key ? lost.loose.emplace_back()
                                                                         : continuations_[piece.folder];
        for (size_t i = headed ? 1 : 0; i < piece.clusters.size(); ++i) into.push_back(piece.clusters[i]->cluster);
        if (into.empty()) continuations_.erase(piece.folder);
    }
    // Folders the walk has listed already get their later clusters now; a folder walked from
    // here on gets them when it is pushed.
    // Its first cluster is read again with them: a long name may run from it into the next.
    for (size_t i = 0; i < walk_log_.size() && stop() == 0; ++i)
        if (continuations_.count(walk_log_[i])) walk_found(walk_log_[i], walk_log_[i]);
}

std::vector<fat_recovery_c::piece_s> fat_recovery_c::cut_pieces(const lost_folders_s& lost) const {
    // A found cluster continues the piece of the cluster right before it on disk when that one's
    // entries run to its end, unless its subfolders' ".." name another folder. A folder's first
    // cluster (or one the walk listed as such, its "." gone) starts a piece of that folder.
    std::vector<piece_s> pieces;
    const fat_found_cluster_s* previous = nullptr;
    for (const fat_found_cluster_s& item : lost.found) {
        bool head = item.look.kind == fat_cluster_kind::folder_start || walked_.count(item.cluster);
        uint32_t witness = folder_by_subfolders(lost, item);
        bool follows = previous && previous->cluster + 1 == item.cluster && previous->look.open_end &&
                       (witness == unknown_folder_key || witness == pieces.back().folder);
        if (head || !follows) {
            pieces.emplace_back();
            pieces.back().folder = head ? item.cluster : witness;
        }
        pieces.back().clusters.push_back(&item);
        previous = &item;
    }
    return pieces;
}

uint32_t fat_recovery_c::folder_by_subfolders(const lost_folders_s& lost, const fat_found_cluster_s& item) const {
    // The folder that the ".." of the cluster's subfolders names, when they agree on one.
    uint32_t folder = unknown_folder_key;
    for (uint32_t sub : item.look.subfolders) {
        auto start = lost.starts.find(sub);
        if (start == lost.starts.end()) continue;
        uint32_t parent = start->second.parent;
        // The root's own clusters are never free; a folder holds no entry of its own.
        if (parent == fat_parent_unknown || parent == 0 || parent == item.cluster) return unknown_folder_key;
        if (folder != unknown_folder_key && folder != parent) return unknown_folder_key;
        folder = parent;
    }
    return folder;
}

void fat_recovery_c::follow_written_data(std::vector<piece_s>& pieces) const {
    // A folder that filled up took the next free cluster for its entries: right after the data
    // of its entry written last, or (when a file's data is written before its entry) right
    // before the data of its first entry in the new cluster. Either way the new cluster's data
    // goes on from where the full one's ended, which ties a piece with no folder yet to the one
    // before it.
    std::unordered_map<uint32_t, size_t> piece_after;  // last cluster before the piece -> piece
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].folder != unknown_folder_key) continue;
        const fat_found_cluster_s& head = *pieces[i].clusters.front();
        piece_after.emplace(head.cluster - 1, i);
        if (head.look.first_data_start >= 3) piece_after.emplace(head.look.first_data_start - 1, i);
    }
    std::vector<size_t> known;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].folder != unknown_folder_key) known.push_back(i);
    while (!known.empty()) {
        const piece_s& piece = pieces[known.back()];
        known.pop_back();
        const fat_cluster_look_s& tail = piece.clusters.back()->look;
        if (!tail.open_end || tail.last_data_end == 0) continue;
        auto next = piece_after.find(tail.last_data_end);
        if (next == piece_after.end() || pieces[next->second].folder != unknown_folder_key) continue;
        pieces[next->second].folder = piece.folder;
        known.push_back(next->second);
    }
}

void fat_recovery_c::place_lost_folders(lost_folders_s& lost) {
    // Waiting first clusters by the parent their ".." names.
    std::unordered_map<uint32_t, std::vector<uint32_t>> waiting;
    for (const auto& [cluster, look] : lost.starts) waiting[look.parent].push_back(cluster);
    size_t log_done = 0;
    std::vector<uint32_t> ready;
    auto take_new_folders = [&] {
        // Every folder the tree gained since the last look may be a parent someone waits for.
        for (; log_done < walk_log_.size(); ++log_done)
            if (waiting.count(walk_log_[log_done])) ready.push_back(walk_log_[log_done]);
    };
    take_new_folders();
    while (!lost.starts.empty() && stop() == 0) {
        if (ready.empty()) {
            // Nobody waits on a folder of the tree: the lowest folder left goes below the
            // unknown folder, and whatever waited on it can follow.
            uint32_t cluster = lost.starts.begin()->first;
            place_folder(lost, cluster, unknown_folder().first_cluster);
            take_new_folders();
            continue;
        }
        uint32_t parent = ready.back();
        ready.pop_back();
        auto children = waiting.find(parent);
        if (children == waiting.end()) continue;
        std::vector<uint32_t> clusters = std::move(children->second);
        waiting.erase(children);
        for (uint32_t cluster : clusters) {
            if (lost.starts.count(cluster)) place_folder(lost, cluster, parent);
            take_new_folders();
        }
    }
}

void fat_recovery_c::place_folder(lost_folders_s& lost, uint32_t cluster, uint32_t parent) {
    auto start = lost.starts.find(cluster);
    fat_cluster_look_s look = start->second;
    lost.starts.erase(start);
    // Listed already through an entry (which named it), or its cluster is some other record's.
    if (walked_.count(cluster) || records_.count(cluster)) return;
    auto record = std::make_unique<fat_record_s>();
    record->first_cluster = cluster;
    record->parent_cluster = parent;
    record->write_time = entry_time(look.write_date, look.write_time);
    record->create_time = entry_time(look.create_date, look.create_time);
    record->attributes = fat_attribute_directory | fat_attribute_deleted;
    record->in_deleted_folder = 1;
    // No entry names it: its cluster does, in a form no FAT name can take.
    record->name = u"<folder at cluster " + std::u16string(QString::number(cluster).toStdU16String()) + u">";
    records_[cluster] = std::move(record);
    count_found();
    walked_.insert(cluster);
    walk_log_.push_back(cluster);
    walk_found(cluster, cluster);
}

fat_record_s& fat_recovery_c::unknown_folder() {
    auto it = records_.find(unknown_folder_key);
    if (it != records_.end()) return *it->second;
    auto record = std::make_unique<fat_record_s>();
    record->first_cluster = unknown_folder_key;
    record->parent_cluster = 0;
    record->attributes = fat_attribute_directory;
    record->name = unknown_folder_name;
    fat_record_s& folder = *record;
    records_[unknown_folder_key] = std::move(record);
    walked_.insert(unknown_folder_key);
    return folder;
}
