#include "engines/fat_recovery.h"

#include <QFile>

#include <algorithm>
#include <ctime>

#include "disk/fat_directory_search.h"
#include "disk/fat_slots.h"
#include "disk/sector_device.h"
#include "platform/device.h"
#include "platform/output_file.h"
#include "platform/trace.h"

namespace {

constexpr size_t name_limit = 259;
constexpr uint32_t extract_step = run_read_limit;

fat_slot_s engine_slot() {
    return fat_slot(fat_slot_user::scan_engine);
}

fat_volume& engine_volume() {
    return *engine_slot().volume;
}

bool is_folder(const fat_record_s& record) {
    return record.attributes & fat_attribute_directory;
}

bool is_deleted(const fat_record_s& record) {
    return record.attributes & fat_attribute_deleted;
}

std::u16string display_name(const fat_entry_info& info) {
    std::u16string name(info.long_name && info.long_name[0] ? info.long_name : info.short_name);
    if (name.size() > name_limit) name.resize(name_limit);
    return name;
}

}  // namespace

// One open folder of the walk: the reader's directory object and where the folder stands.
struct fat_recovery_c::walk_frame_s {
    fat_dir dir;
    uint32_t key = 0;
    uint32_t cluster = 0;  // where the listing starts: the folder's first cluster, or one found free
    uint8_t inside_deleted = 0;
    bool found = false;  // listed from clusters found free: entries must point at free clusters
    std::shared_ptr<const std::vector<uint32_t>> chain;  // the clusters after the first, in place of the FAT's
    bool last = false;  // the reader reported a broken chain with this entry: the folder ends after it
};

fat_recovery_c::fat_recovery_c(QObject* parent) : polled_engine_c(parent) {}

void fat_recovery_c::set_volume(const volume_item_s& volume) {
    volume_ = volume;
}

void fat_recovery_c::reset() {
    reset_state();
    records_ = record_table();
    walked_.clear();
    walk_log_.clear();
    continuations_.clear();
    midnights_.clear();
    failure_.clear();
}

int64_t fat_recovery_c::fat_time_to_seconds(uint16_t date, uint16_t time) {
    std::tm calendar{};
    calendar.tm_year = (date >> 9) + 80;
    calendar.tm_mon = ((date >> 5) & 15) - 1;
    calendar.tm_mday = date & 31;
    calendar.tm_hour = time >> 11;
    calendar.tm_min = (time >> 5) & 63;
    calendar.tm_sec = (time & 31) * 2;
    calendar.tm_isdst = 0;
    std::time_t seconds = std::mktime(&calendar);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(seconds);
}

int64_t fat_recovery_c::entry_time(uint16_t date, uint16_t time) {
    auto it = midnights_.find(date);
    if (it == midnights_.end()) it = midnights_.emplace(date, fat_time_to_seconds(date, 0)).first;
    // Daylight saving is off in the conversion, so a day's seconds simply add to its midnight.
    if (it->second == 0) return fat_time_to_seconds(date, time);
    return it->second + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

void fat_recovery_c::run() {
    reset();
    std::string volume_path = volume_.volume_name.toStdString();
    if (!volume_path.empty() && volume_path.back() == '\\') volume_path.pop_back();
    volume_location_s location;
    // A volume that cannot be located must not be read at the previous volume's place.
    bool located = locate_volume(volume_path, location) == 0 && location.disk_number < drive_table_size;
    if (located)
        fat_place_slot(fat_slot_user::scan_engine, static_cast<uint8_t>(location.disk_number),
                       static_cast<uint8_t>(location.partition_number), location.start_sector);
    else
        fat_register_volume(engine_slot().number, &engine_volume());
    platform::trace("Start Fat Scan.\n");
    if (located) {
        walk(0);
        if (failure_.isEmpty()) recover_lost_folders();
    } else {
        platform::trace("fat_open_dir failed 1.\n");
        failure_ = "the volume cannot be found on its disk";
    }

    auto root = std::make_unique<fat_record_s>();
    root->attributes = fat_attribute_directory;
    records_[0] = std::move(root);
    link_children();
    mark_folders_holding_files();
}

bool fat_recovery_c::open_folder(walk_frame_s& frame, bool root) {
    if (fat_open_dir(&frame.dir, u"/") != fat_ok) {
        platform::trace(root ? "fat_open_dir failed 1.\n" : "fat_open_dir failed 2.\n");
        return false;
    }
    if (root) return true;
    frame.dir.start_cluster = frame.cluster;
    frame.dir.cluster = frame.cluster;
    if (frame.chain) {
        frame.dir.chain = frame.chain->data();
        frame.dir.chain_length = static_cast<uint32_t>(frame.chain->size());
    }
    return fat_read_dir(&frame.dir, nullptr) == fat_ok;
}

bool fat_recovery_c::next_entry(walk_frame_s& frame, fat_entry_info& info) {
    for (;;) {
        if (frame.last || !wait_while_paused()) return false;
        uint64_t scanned = scanned_count();
        set_progress(std::min(static_cast<double>(scanned) / 2000.0, 0.99));
        count_scanned();
        platform::tracef("file count:%d\n", static_cast<int>(scanned + 1));

        info = fat_entry_info{};
        info.long_name = engine_slot().long_name;
        info.long_name_size = fat_long_name_units;
        uint8_t result = fat_read_dir(&frame.dir, &info);
        if (result != fat_ok) {
            platform::trace("fat_read_dir failed 1.\n");
            // The entry that came with a broken chain is still good: use it, then end the folder.
            if (info.short_name[0] == 0) return false;
            frame.last = true;
        }
        if (info.short_name[0] == 0) return false;
        bool dot = info.short_name[0] == u'.';
        bool no_name = info.short_name[0] == 0 && info.long_name[0] == 0;
        bool wanted = info.attributes & (fat_attribute_directory | fat_attribute_deleted);
        if (info.first_cluster == 0 || dot || no_name || !wanted) continue;
        // Cluster 1 is no cluster: nothing can be read from it, and its key is the unknown folder's.
        if (info.first_cluster == unknown_folder_key) continue;
        // An entry of a folder found in free space that points at a cluster in use is stale:
        // the cluster holds a live file's data now, or the folder's of the volume.
        if (frame.found && !fat_cluster_is_free(engine_volume(), info.first_cluster)) continue;
        return true;
    }
}

bool fat_recovery_c::root_readable() {
    fat_dir probe;
    if (fat_open_dir(&probe, u"/") != fat_ok) return false;
    fat_entry_info info{};
    info.long_name = engine_slot().long_name;
    info.long_name_size = fat_long_name_units;
    // An empty root is fine; a root whose first entry cannot be read is no scan at all.
    return fat_read_dir(&probe, &info) == fat_ok || info.short_name[0] != 0;
}

void fat_recovery_c::walk(uint32_t root_key) {
    // An explicit stack of open folders: nesting as deep as a crafted volume makes it cannot
    // exhaust the thread's stack. The order is that of a recursive walk.
    std::vector<walk_frame_s> stack(1);
    stack.back().key = root_key;
    walked_.insert(root_key);
    walk_log_.push_back(root_key);
    if (!root_readable() || !open_folder(stack.back(), true)) {
        failure_ = "the root folder cannot be read: it is damaged, cut short or starts outside the volume";
        return;
    }
    walk_frames(stack);
}

void fat_recovery_c::push_folder(std::vector<walk_frame_s>& stack, uint32_t key, uint32_t cluster,
                                 uint8_t inside_deleted, bool found, std::vector<uint32_t> chain) {
    // A folder's first cluster is read on into the clusters found free that continue it, as one
    // listing, so that a long name cut by a cluster's end stays whole.
    auto more = continuations_.find(key);
    if (more != continuations_.end() && cluster == key) {
        chain.insert(chain.begin(), more->second.begin(), more->second.end());
        continuations_.erase(more);
        found = true;
    }
    walk_frame_s frame;
    frame.key = key;
    frame.cluster = cluster;
    frame.inside_deleted = inside_deleted;
    frame.found = found;
    if (!chain.empty()) frame.chain = std::make_shared<const std::vector<uint32_t>>(std::move(chain));
    if (open_folder(frame, false)) stack.push_back(frame);
}

void fat_recovery_c::walk_found(uint32_t key, uint32_t cluster, std::vector<uint32_t> chain) {
    std::vector<walk_frame_s> stack;
    push_folder(stack, key, cluster, 1, true, std::move(chain));
    walk_frames(stack);
}

void fat_recovery_c::walk_frames(std::vector<walk_frame_s>& stack) {
    while (!stack.empty()) {
        walk_frame_s& frame = stack.back();
        fat_entry_info info;
        if (!next_entry(frame, info)) {
            stack.pop_back();
            continue;
        }
        auto record = std::make_unique<fat_record_s>();
        record->first_cluster = info.first_cluster;
        record->parent_cluster = frame.key;
        record->size = info.size;
        record->write_time = entry_time(info.write_date, info.write_time);
        record->create_time = entry_time(info.create_date, info.create_time);
        record->in_deleted_folder = frame.inside_deleted;
        record->attributes = static_cast<uint8_t>(info.attributes | (frame.inside_deleted ? fat_attribute_deleted : 0));
        record->name = display_name(info);
        // A deleted entry whose long name survived is shown under it (its deleted bit says the
        // rest); any other deleted name has lost its first character to the deletion mark.
        bool long_name_restored = (info.attributes & fat_attribute_deleted) && info.long_name[0];
        if (is_deleted(*record) && !long_name_restored && !record->name.empty()) record->name[0] = u'#';
        uint8_t inside_deleted = frame.inside_deleted || is_deleted(*record);
        bool found = frame.found;
        fat_record_s* folder = merge(std::move(record));
        // frame may be gone now: push_folder grows the stack.
        if (folder) push_folder(stack, folder->first_cluster, folder->first_cluster, inside_deleted, found);
    }
}

fat_record_s* fat_recovery_c::merge(std::unique_ptr<fat_record_s> record) {
    const uint32_t key = record->first_cluster;
    auto it = records_.find(key);
    fat_record_s* kept = record.get();
    if (it == records_.end()) {
        records_[key] = std::move(record);
        count_found();
    } else {
        fat_record_s& existing = *it->second;
        bool replace;
        if (existing.in_deleted_folder == 0 && record->in_deleted_folder == 1)
            replace = false;
        else if (is_folder(*record) && !is_deleted(*record))
            replace = true;
        else if (is_folder(existing) && !is_deleted(existing))
            replace = false;  // neither a deleted file nor a deleted folder displaces a live folder
        else
            replace = record->create_time > existing.create_time;
        // A folder that lists itself or one of its ancestors must not become its own parent:
        // it would hang, with every file below it, outside the tree.
        if (replace && hangs_from_itself(key, record->parent_cluster)) replace = false;
        if (replace)
            it->second = std::move(record);
        else
            kept = it->second.get();
    }
    // A folder is walked the first time a folder is seen at its cluster, whichever record is kept.
    if (!is_folder(*kept) || walked_.count(key)) return nullptr;
    walked_.insert(key);
    walk_log_.push_back(key);
    return kept;
}

bool fat_recovery_c::hangs_from_itself(uint32_t key, uint32_t parent) const {
    for (size_t steps = 0; steps <= records_.size(); ++steps) {
        if (parent == key) return true;
        auto it = records_.find(parent);
        if (parent == 0 || it == records_.end()) return false;
        parent = it->second->parent_cluster;
    }
    return true;  // the ancestors already loop: do not hang anything more from them
}

void fat_recovery_c::link_children() {
    std::vector<fat_record_s*> ordered;
    ordered.reserve(records_.size());
    for (auto& [key, record] : records_) ordered.push_back(record.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const fat_record_s* a, const fat_record_s* b) { return a->first_cluster < b->first_cluster; });
    for (fat_record_s* record : ordered) {
        if (record->first_cluster == 0 && record->parent_cluster == 0) continue;
        auto parent = records_.find(record->parent_cluster);
        if (parent != records_.end() && parent->second.get() != record) parent->second->children.push_back(record);
    }
}

void fat_recovery_c::mark_folders_holding_files() {
    for (auto& [key, record] : records_) {
        if (is_folder(*record)) continue;
        uint32_t parent_key = record->parent_cluster;
        for (;;) {
            auto parent = records_.find(parent_key);
            if (parent == records_.end() || parent->second->holds_files) break;
            parent->second->holds_files = 1;
            if (parent_key == 0) break;
            parent_key = parent->second->parent_cluster;
        }
    }
}

int fat_recovery_c::extract(uint64_t id, const QString& target_path) {
    std::lock_guard guard(extract_lock_);
    auto it = records_.find(static_cast<uint32_t>(id));
    if (it == records_.end()) return -1;
    const fat_record_s& record = *it->second;
    platform::output_file_c target;
    if (!target.create(QFile::encodeName(target_path).toStdString())) return -1;

    fat_file file;
    file.volume = &engine_volume();
    file.mount_id = engine_volume().mount_id;
    file.flags = fat_file_open;
    file.size = record.size;
    file.first_cluster = record.first_cluster;
    // Large aligned steps: the reader moves runs of clusters in one transfer.
    std::unique_ptr<uint8_t, void (*)(void*)> buffer(
        static_cast<uint8_t*>(platform::aligned_alloc_buffer(extract_step)), platform::aligned_free);
    if (!buffer) return -1;
    uint64_t written = 0;
    bool contiguous = record.attributes & fat_attribute_deleted;
    for (;;) {
        uint32_t got = 0;
        uint8_t result = fat_read_file(&file, buffer.get(), extract_step, &got, contiguous);
        if (got == 0) break;
        if (!target.write(buffer.get(), got)) break;
        written += got;
        if (result != fat_ok) break;
    }
    // Only a file that holds every byte and reached the disk is a success; a partial one stays.
    bool closed = target.commit();
    return closed && written == record.size ? 0 : -1;
}

int fat_recovery_c::full_path(uint64_t id, QString& out) {
    out = volume_.path;
    if (out.endsWith('/') || out.endsWith('\\')) out.chop(1);
    std::vector<const fat_record_s*> chain;
    uint32_t key = static_cast<uint32_t>(id);
    std::unordered_set<uint32_t> seen;
    for (;;) {
        auto it = records_.find(key);
        // A missing ancestor, a folder that is its own ancestor, or a chain longer than the table.
        if (it == records_.end() || !seen.insert(key).second || chain.size() > records_.size()) return -1;
        chain.push_back(it->second.get());
        if (it->second->parent_cluster == 0) break;
        key = it->second->parent_cluster;
    }
    for (auto record = chain.rbegin(); record != chain.rend(); ++record)
        out += "\\" + QString::fromStdU16String((*record)->name);
    return 0;
}
