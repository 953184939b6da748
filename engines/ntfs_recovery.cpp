/*
 * Turns the NTFS access library's records into a tree of folders and deleted files, keyed by
 * record number. The run thread opens the library context for the volume's device, pulls one raw
 * record at a time and keeps what qualifies, then links children and marks folders that hold
 * files. Both of those passes need the scan to have finished. Extraction and path building read
 * the finished table, and extraction also goes through the same library context.
 */
#include "engines/ntfs_recovery.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "platform/byte_reader.h"
#include "platform/output_file.h"
#include "vessor/vessor.h"

namespace {

// Keeps the low 48 bits of the parent reference, so 0x0005000000000005 becomes 5.
constexpr uint64_t reference_mask = (uint64_t{1} << 48) - 1;  // the parent without its sequence number

// Reads at most record_name_units - 1 UTF-16 units and stops at the first zero unit.
std::u16string record_name(const platform::byte_reader& raw) {
    std::u16string name;
    for (size_t i = 0; i + 1 < vessor::record_name_units; ++i) {
        char16_t unit = raw.u16(vessor::record_name_offset + 2 * i);
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

}  // namespace

ntfs_recovery_c::ntfs_recovery_c(QObject* parent) : polled_engine_c(parent) {}

ntfs_recovery_c::~ntfs_recovery_c() {
    // Waits for the scan thread before freeing the context, so run cannot be using it while it is
    // cleaned up.
    wait();
    if (vessor::context_is_open(context_.data())) ntfs_scan_cleanup(context_.data());
}

void ntfs_recovery_c::set_volume(const volume_item_s& volume) {
    volume_ = volume;
}

void ntfs_recovery_c::reset() {
    reset_state();
    records_ = record_table();
    failure_.clear();
}

std::string ntfs_recovery_c::device_name(const volume_item_s& volume) {
    char name[32];
    // Disk 0 maps to 'a', so disk 0 and partition 1 give "/dev/hda1".
    std::snprintf(name, sizeof name, "/dev/hd%c%d", static_cast<char>('a' + volume.disk_number),
                  volume.partition_number);
    return name;
}

void ntfs_recovery_c::log_startup_failure(int result) {
    // The line the log has always had, then the volume's real device and the reason in words.
    char head[96];
    std::snprintf(head, sizeof head, "[%s:%d] ntfs_scan_startup failed with return value (%d)", "ntfs_recovery", 105,
                  result);
    const std::string text = std::string(head) + " on " + volume_.device_name.toStdString() + ": " +
                             vessor::result_text(result) + "\n";
    const char* message = text.c_str();
    // Appended in the current folder, never through a symbolic link.
    std::time_t now = std::time(nullptr);
    std::string when = std::ctime(&now);
    // ctime's text ends in a newline, which is cut here; the message already carries its own.
    when = when.substr(0, when.find('\n'));
    platform::append_to_file("Ostrel.log", when + "  " + message);
    std::fprintf(stderr, "ERROR: %s", message);
    std::fflush(stderr);
}

void ntfs_recovery_c::run() {
    reset();
    const std::string device = device_name(volume_);
    // A context left open by an earlier scan is cleaned and zeroed, so startup always gets a fresh
    // buffer.
    if (vessor::context_is_open(context_.data())) {
        ntfs_scan_cleanup(context_.data());
        context_.fill(0);
    }
    int result = ntfs_scan_startup(device.c_str(), context_.data());
    if (result < 0) {
        log_startup_failure(result);
        failure_ = QString::fromStdString(std::string("the volume cannot be opened as NTFS: ") + vessor::result_text(result));
        return;
    }
    uint8_t raw[vessor::record_size];
    while (stop() == 0) {
        if (!wait_while_paused()) break;
        // Zeroing each pass keeps bytes of the previous record out of any field the library leaves
        // unwritten.
        std::memset(raw, 0, sizeof raw);
        if (ntfs_scan_next(context_.data(), raw) == 0) break;
        int64_t total = vessor::context_total(context_.data());
        double position = vessor::context_position(context_.data());
        // For example, position 250 of a total of 1000 gives 0.25. An unknown total reports 0.
        set_progress(total > 0 ? std::clamp(position / static_cast<double>(total), 0.0, 1.0) : 0.0);
        count_scanned();
        keep(raw);
    }
    // These passes also run after a stop or a failed pause wait, so a partial scan is still
    // linked.
    link_children();
    mark_folders_holding_files();
}

void ntfs_recovery_c::keep(const uint8_t* raw) {
    platform::byte_reader bytes(raw, vessor::record_size);
    const uint32_t flags = bytes.u32(vessor::record_flags_offset);
    // Folders are kept whether live or deleted. Files are kept only when deleted.
    if ((flags & vessor::flag_file) && !(flags & vessor::flag_deleted)) return;  // live files are not kept
    auto record = std::make_unique<ntfs_record_s>();
    record->record_number = bytes.u64(vessor::record_number_offset);
    record->parent_number = bytes.u64(vessor::record_parent_offset) & reference_mask;
    record->size = bytes.u64(vessor::record_data_size_offset);
    record->time_b = static_cast<int64_t>(bytes.u64(vessor::record_time_b_offset));
    record->time_a = static_cast<int64_t>(bytes.u64(vessor::record_time_a_offset));
    record->flags = flags;
    record->name = record_name(bytes);
    count_found();
    // A repeated record number replaces the earlier record.
    records_[record->record_number] = std::move(record);
}

void ntfs_recovery_c::link_children() {
    std::vector<ntfs_record_s*> ordered;
    ordered.reserve(records_.size());
    for (auto& [number, record] : records_) ordered.push_back(record.get());
    // The map's iteration order is arbitrary, so sorting here makes each children list ascending
    // by record number.
    std::sort(ordered.begin(), ordered.end(), [](const ntfs_record_s* a, const ntfs_record_s* b) {
        return a->record_number < b->record_number;
    });
    for (ntfs_record_s* record : ordered) {
        auto parent = records_.find(record->parent_number);
        if (parent != records_.end()) parent->second->children.push_back(record);
    }
}

// Climbs from each file's parent and stops at the first folder already marked, so each chain is
// climbed once. For example, a file in 40, whose parent is 30, whose parent is 5, marks 40, 30 and
// 5. The climb then stops at 5, whose parent is 5 and is already marked.
void ntfs_recovery_c::mark_folders_holding_files() {
    for (auto& [number, record] : records_) {
        if (!(record->flags & vessor::flag_file)) continue;
        uint64_t parent_number = record->parent_number;
        for (;;) {
            auto parent = records_.find(parent_number);
            if (parent == records_.end() || parent->second->holds_files) break;
            parent->second->holds_files = 1;
            parent_number = parent->second->parent_number;
        }
    }
}

int ntfs_recovery_c::extract(uint64_t id, const QString& target_path) {
    std::lock_guard guard(extract_lock_);
    const QByteArray path = QFile::encodeName(target_path);
    // The library's extra output is received here and discarded; its return code is passed on.
    uint32_t scratch = 0;
    return ntfs_recover_file(context_.data(), id, path.constData(), &scratch);
}

// For example, record 70 "a.txt" in 40 "docs" in the root, on volume path "C:\", gives
// "C:\docs\a.txt". The root record itself is never added. On -1, out holds only the volume path.
int ntfs_recovery_c::full_path(uint64_t id, QString& out) {
    out = volume_.path;
    if (out.endsWith('/') || out.endsWith('\\')) out.chop(1);
    std::vector<const ntfs_record_s*> chain;
    std::unordered_set<uint64_t> seen;
    uint64_t number = id;
    for (;;) {
        auto it = records_.find(number);
        // A missing ancestor, or a parent chain that comes back on itself.
        if (it == records_.end() || !seen.insert(number).second) return -1;
        chain.push_back(it->second.get());
        if (it->second->parent_number == root_record) break;
        number = it->second->parent_number;
    }
    for (auto record = chain.rbegin(); record != chain.rend(); ++record)
        out += "\\" + QString::fromStdU16String((*record)->name);
    return 0;
}
