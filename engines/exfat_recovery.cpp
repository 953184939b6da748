#include "engines/exfat_recovery.h"

#include <algorithm>

#include "disk/sector_device.h"
#include "engines/fat_recovery.h"
#include "platform/output_file.h"
#include "platform/trace.h"

namespace {

constexpr size_t name_limit = 259;
constexpr uint64_t extract_step = 1 << 20;

bool is_folder(const exfat_record_s& record) {
    return record.attributes & exfat_recovery_c::attribute_folder;
}

// How a stream's clusters are found: without a chain they follow each other; a live chain is
// followed; a deleted stream's chain only while it is still whole.
exfat_layout_e layout_of(uint8_t stream_flags, bool deleted) {
    if (stream_flags & exfat_flag_no_fat_chain) return exfat_layout_e::consecutive;
    return deleted ? exfat_layout_e::recovered : exfat_layout_e::chain;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Where the entries of a directory read from these runs lie on the volume, asked for in
// ascending order: the runs are passed once however many sets a fragmented folder holds.
class entry_places_c {
public:
    entry_places_c(const exfat_volume_s& volume, const exfat_extent_s& extent) : volume_(volume), extent_(extent) {}

    uint64_t offset_of(uint64_t index) {
        const uint64_t byte = index * exfat_entry_size;
        const uint64_t cluster_bytes = volume_.cluster_bytes();
        while (run_ < extent_.runs.size() && byte >= before_ + uint64_t{extent_.runs[run_].count} * cluster_bytes) {
            before_ += uint64_t{extent_.runs[run_].count} * cluster_bytes;
            ++run_;
        }
        if (run_ == extent_.runs.size()) return 0;
        return volume_.cluster_offset(extent_.runs[run_].first) + (byte - before_);
    }

private:
    const exfat_volume_s& volume_;
    const exfat_extent_s& extent_;
    size_t run_ = 0;
    uint64_t before_ = 0;  // directory bytes in the runs before run_
};

}  // namespace

// A folder waiting to be walked.
struct exfat_recovery_c::folder_s {
    uint64_t key = 0;
    uint32_t first_cluster = 0;
    uint64_t length = 0;  // 0: the root, whose chain gives its length
    exfat_layout_e layout = exfat_layout_e::chain;
    uint8_t inside_deleted = 0;
};

exfat_recovery_c::exfat_recovery_c(QObject* parent) : polled_engine_c(parent) {}

void exfat_recovery_c::set_volume(const volume_item_s& volume) {
    volume_ = volume;
}

void exfat_recovery_c::reset() {
    reset_state();
    records_ = record_table();
    walked_.clear();
    folder_clusters_.clear();
    folders_on_taken_clusters_ = 0;
    failure_.clear();
}

int64_t exfat_recovery_c::time_to_seconds(uint32_t stamp, uint8_t ten_ms, uint8_t utc_offset) {
    const uint16_t date = static_cast<uint16_t>(stamp >> 16);
    const uint16_t time = static_cast<uint16_t>(stamp);
    const int64_t extra = std::min<uint8_t>(ten_ms, 199) / 100;
    if (!(utc_offset & 0x80)) {
        const int64_t local = fat_recovery_c::fat_time_to_seconds(date, time);
        return local ? local + extra : 0;
    }
    const unsigned month = (date >> 5) & 15;
    const unsigned day = date & 31;
    if (month < 1 || month > 12 || day < 1) return 0;
    const int64_t days = days_from_civil((date >> 9) + 1980, month, day);
    const int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2 + extra;
    // Seven bits of signed quarter hours east of UTC.
    const int offset = (utc_offset & 0x40) ? (utc_offset & 0x7F) - 128 : (utc_offset & 0x7F);
    return seconds - int64_t{offset} * 15 * 60;
}

void exfat_recovery_c::run() {
    reset();
    mounted_ = false;
    std::string volume_path = volume_.volume_name.toStdString();
    if (!volume_path.empty() && volume_path.back() == '\\') volume_path.pop_back();
    volume_location_s location;
    platform::trace("Start exFAT Scan.\n");
    std::string reason;
    if (locate_volume(volume_path, location) != 0 || location.disk_number >= drive_table_size) {
        platform::trace("exFAT volume not located.\n");
        failure_ = "the volume cannot be found on its disk";
    } else if (exfat_mount(location.disk_number, location.start_sector, reader_, reason) != exfat_ok) {
        platform::tracef("exFAT mount failed: %s.\n", reason.c_str());
        failure_ = QString::fromStdString("the volume cannot be mounted: " + reason);
    } else
        mounted_ = true;
    if (mounted_) walk();

    auto root = std::make_unique<exfat_record_s>();
    root->attributes = attribute_folder;
    records_[0] = std::move(root);
    link_children();
    mark_folders_holding_files();
}

void exfat_recovery_c::walk() {
    // Folders wait on an explicit stack, in the order of a recursive walk; only the folder being
    // read holds its entries, so deep or wide trees cost no more than their records.
    std::vector<folder_s> pending(1);
    pending.back().first_cluster = reader_.root_cluster;
    walked_.insert(reader_.root_cluster);
    while (!pending.empty() && stop() == 0) {
        folder_s folder = pending.back();
        pending.pop_back();
        walk_folder(folder, pending);
    }
    // Only a damaged or crafted volume gets here: its folders overlap or are cross-linked, and
    // what they share was read once, its entries listed under the folder that read it first.
    if (folders_on_taken_clusters_)
        platform::tracef("exFAT: %llu folders share clusters with folders read before; those clusters were read once.\n",
                         static_cast<unsigned long long>(folders_on_taken_clusters_));
}

// The part of a folder's clusters that no folder has taken before, now taken by this one. Even
// the clusters after its end-of-directory entry are taken: they were listed for it, and a walk
// that left them free could list them again for every folder pointing there.
exfat_extent_s exfat_recovery_c::take_new_clusters(const exfat_extent_s& listed) {
    exfat_extent_s fresh;
    const uint64_t cluster_bytes = reader_.cluster_bytes();
    uint64_t left = listed.bytes;
    for (const exfat_run_s& run : listed.runs) {
        if (left == 0) break;
        const uint64_t clusters = std::min<uint64_t>(run.count, (left + cluster_bytes - 1) / cluster_bytes);
        const uint64_t run_bytes = std::min(left, clusters * cluster_bytes);
        left -= run_bytes;
        const uint64_t run_end = uint64_t{run.first} + clusters;
        for (const exfat_run_s& part : folder_clusters_.take({run.first, static_cast<uint32_t>(clusters)})) {
            uint64_t part_bytes = uint64_t{part.count} * cluster_bytes;
            if (uint64_t{part.first} + part.count == run_end) part_bytes -= clusters * cluster_bytes - run_bytes;
            fresh.runs.push_back(part);
            fresh.bytes += part_bytes;
        }
    }
    fresh.complete = listed.complete && fresh.bytes == listed.bytes;
    return fresh;
}

void exfat_recovery_c::walk_folder(const folder_s& folder, std::vector<folder_s>& pending) {
    const bool starts_on_taken = folder_clusters_.contains(folder.first_cluster);
    const exfat_extent_s listed =
        exfat_stream_extent(reader_, folder.first_cluster, folder.length, folder.layout, &folder_clusters_);
    const exfat_extent_s extent = take_new_clusters(listed);
    if (starts_on_taken || extent.bytes < listed.bytes) ++folders_on_taken_clusters_;
    const std::vector<uint8_t> bytes = exfat_read_directory(reader_, extent);
    const platform::byte_reader directory(bytes.data(), bytes.size());
    const uint32_t entries = static_cast<uint32_t>(bytes.size() / exfat_entry_size);
    entry_places_c places(reader_, extent);
    std::vector<folder_s> found;
    for (uint32_t index = 0; index < entries;) {
        if (!wait_while_paused()) return;
        const uint64_t scanned = scanned_count();
        set_progress(std::min(static_cast<double>(scanned) / 2000.0, 0.99));
        count_scanned();
        // A file entry, live or deleted, opens a set; everything else is passed over one by one.
        if ((directory.u8(size_t{index} * exfat_entry_size) & 0x7F) != (exfat_entry_file & 0x7F)) {
            ++index;
            continue;
        }
        exfat_entry_set_s set;
        if (exfat_read_entry_set(directory, index, reader_, set) != exfat_set_fault_e::none) {
            ++index;  // a set that lies is skipped; the entries after it may still be good
            continue;
        }
        keep(folder, set, places.offset_of(index), found);
        index += set.entries;
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it) pending.push_back(*it);
}

void exfat_recovery_c::keep(const folder_s& folder, const exfat_entry_set_s& set, uint64_t key,
                            std::vector<folder_s>& pending) {
    const bool folder_entry = set.attributes & exfat_attribute_directory;
    const bool deleted = set.deleted || folder.inside_deleted;
    // Live files are not kept: they are where they were. A file whose folder is deleted is lost
    // with it, even when its own entry still says in use.
    if ((!folder_entry && !deleted) || key == 0 || records_.count(key)) return;
    auto record = std::make_unique<exfat_record_s>();
    record->key = key;
    record->parent_key = folder.key;
    record->first_cluster = set.first_cluster;
    record->size = set.data_length;
    record->valid_size = set.valid_length;
    record->stream_flags = set.stream_flags;
    record->write_time = time_to_seconds(set.modify_time, set.modify_10ms, set.modify_utc);
    record->create_time = time_to_seconds(set.create_time, set.create_10ms, set.create_utc);
    record->attributes = static_cast<uint8_t>((set.attributes & 0xBF) | (deleted ? attribute_deleted : 0));
    record->in_deleted_folder = folder.inside_deleted;
    record->name = set.name.substr(0, name_limit);
    records_[key] = std::move(record);
    count_found();
    // A folder is walked once per first cluster: cross-linked or looping folders end there.
    if (!folder_entry || !reader_.valid_cluster(set.first_cluster) || !walked_.insert(set.first_cluster).second) return;
    folder_s child;
    child.key = key;
    child.first_cluster = set.first_cluster;
    child.length = set.data_length;
    child.layout = layout_of(set.stream_flags, deleted);
    child.inside_deleted = deleted;
    pending.push_back(child);
}

void exfat_recovery_c::link_children() {
    std::vector<exfat_record_s*> ordered;
    ordered.reserve(records_.size());
    for (auto& [key, record] : records_) ordered.push_back(record.get());
    std::sort(ordered.begin(), ordered.end(), [](const exfat_record_s* a, const exfat_record_s* b) { return a->key < b->key; });
    for (exfat_record_s* record : ordered) {
        if (record->key == 0) continue;
        auto parent = records_.find(record->parent_key);
        if (parent != records_.end()) parent->second->children.push_back(record);
    }
}

void exfat_recovery_c::mark_folders_holding_files() {
    for (auto& [key, record] : records_) {
        if (is_folder(*record)) continue;
        uint64_t parent_key = record->parent_key;
        for (;;) {
            auto parent = records_.find(parent_key);
            if (parent == records_.end() || parent->second->holds_files) break;
            parent->second->holds_files = 1;
            if (parent_key == 0) break;
            parent_key = parent->second->parent_key;
        }
    }
}

int exfat_recovery_c::extract(uint64_t id, const QString& target_path) {
    std::lock_guard guard(extract_lock_);
    auto it = records_.find(id);
    if (!mounted_ || it == records_.end() || it->first == 0 || is_folder(*it->second)) return -1;
    const exfat_record_s& record = *it->second;
    platform::output_file_c target;
    if (!target.create(target_path.toLocal8Bit().toStdString())) return -1;

    const bool deleted = record.attributes & attribute_deleted;
    const exfat_extent_s extent =
        exfat_stream_extent(reader_, record.first_cluster, record.size, layout_of(record.stream_flags, deleted));
    const uint64_t valid = std::min(record.valid_size, record.size);
    std::vector<uint8_t> buffer(extract_step);
    uint64_t written = 0;
    bool ok = true;
    // Runs of clusters in large transfers, up to what was written to the file.
    for (const exfat_run_s& run : extent.runs) {
        uint64_t offset = reader_.cluster_offset(run.first);
        uint64_t run_bytes = uint64_t{run.count} * reader_.cluster_bytes();
        while (ok && run_bytes && written < valid) {
            const uint64_t want = std::min({run_bytes, extract_step, valid - written});
            const uint64_t whole = (want + 511) / 512 * 512;
            ok = exfat_read(reader_, offset, buffer.data(), whole) && target.write(buffer.data(), want);
            if (ok) written += want;
            offset += whole;
            run_bytes -= whole;
        }
    }
    // Past the valid data length nothing was written: it reads as zeros, here a hole.
    if (ok && written == valid && record.size > valid && target.set_size(record.size)) written = record.size;
    const bool committed = target.commit();
    return committed && written == record.size ? 0 : -1;
}

int exfat_recovery_c::full_path(uint64_t id, QString& out) {
    out = volume_.path;
    if (out.endsWith('/') || out.endsWith('\\')) out.chop(1);
    std::vector<const exfat_record_s*> chain;
    uint64_t key = id;
    for (;;) {
        auto it = records_.find(key);
        // Parents are folders walked before their files, so a chain cannot loop; the bound is a guard.
        if (it == records_.end() || chain.size() > records_.size()) return -1;
        chain.push_back(it->second.get());
        if (it->second->parent_key == 0) break;
        key = it->second->parent_key;
    }
    for (auto record = chain.rbegin(); record != chain.rend(); ++record)
        out += "\\" + QString::fromStdU16String((*record)->name);
    return 0;
}
