/*
 * Gathers every language key from the per-page groups into one list, built on first use, and a set
 * built from that list on the first membership query. report_if_unknown_key consults the set only
 * when a handler has been installed through set_unknown_key_handler, so a run without one never
 * builds it. The list, the set and the handler are all function-local statics, so each is created
 * on its first call whatever the order of static initialisation across files.
 */
#include "skin/language_keys.h"

#include <QSet>

namespace {

// One group per page; a page adds its keys to its own group (and each language section of
// language.ini gets them in the same group).

const char* const window_keys[] = {
    "menu_help", "menu_exit", "language_warning", "root_open_path",
};

const char* const home_keys[] = {
    "home_text1", "home_text2", "home_text3",
};

const char* const flow_keys[] = {
    "startup_warning", "main_warning1", "main_warning2", "back_warning", "quit_warning",
    "no_disk_rights", "disks_refused",
};

const char* const page_button_keys[] = {
    "btn_back", "btn_refresh", "btn_scan",
    "btn_start", "btn_stop", "btn_pause", "btn_resume", "btn_recovery", "btn_save_result", "btn_repair",
};

const char* const volume_page_keys[] = {
    "volume_select", "volume_logical_drives", "local_disk", "recovery_free", "drive_size",
    "partition_fs", "scan_nosel_warning",
};

const char* const drive_page_keys[] = {
    "drive_physical_drives", "drive_number",
};

const char* const partition_page_keys[] = {
    "partition_text1", "partition_query", "partition_finished",
    "partition_nothing_found",
    "partition_backup_saved",
    "partition_write_no_drive",
    "partition_write_search_running",
    "partition_write_not_searched",
    "partition_write_sector_zero",
    "partition_write_beyond_32_bits",
    "partition_write_no_geometry",
    "partition_write_open_failed",
    "partition_write_sector_size",
    "partition_write_drive_changed",
    "partition_write_read_failed",
    "partition_write_gpt_disk",
    "partition_write_write_failed",
    "partition_write_flush_failed",
    "partition_write_table_intact",
    "partition_write_too_many",
    "partition_write_backup_failed",
    "partition_restore_unreadable",
    "partition_restore_other_disk",
    "partition_write_nothing_new",
};

const char* const result_table_keys[] = {
    "recovery_name", "recovery_date1", "recovery_date2",
};

const char* const recovery_page_keys[] = {
    "raw_progress", "recovery_reading", "recovery_total_files", "recovery_select", "deep_scan_query",
    "recovery_check_warning", "recovery_same_volume_warning",
    "recovery_running_warning", "recovery_failed_count", "recovery_done_progress", "volume_unreadable_warning",
    "normal_scan_refused_warning", "save_failed_warning", "open_not_scan_file_warning",
    "open_volume_missing_warning", "open_volume_ambiguous_warning", "scan_failed_warning",
    "recovery_folder_refused_warning", "save_dialog_caption", "open_dialog_caption",
};

// Appends all N pointers of one group; N comes from the array's type, so a key added to a group is
// picked up with no count to update.
template <size_t N>
void add(std::vector<const char*>& keys, const char* const (&group)[N]) {
    keys.insert(keys.end(), group, group + N);
}

// Groups are appended in this fixed order, so the list runs from the window keys to the recovery
// page keys; a key listed in two groups would appear twice here but once in the set.
std::vector<const char*> all_keys() {
    std::vector<const char*> keys;
    add(keys, window_keys);
    add(keys, home_keys);
    add(keys, flow_keys);
    add(keys, page_button_keys);
    add(keys, volume_page_keys);
    add(keys, drive_page_keys);
    add(keys, partition_page_keys);
    add(keys, result_table_keys);
    add(keys, recovery_page_keys);
    return keys;
}

// A function-local static, so the handler exists on the first call of set_unknown_key_handler or
// report_if_unknown_key, even one made during static initialisation.
std::function<void(const QByteArray&)>& unknown_key_handler() {
    static std::function<void(const QByteArray&)> handler;
    return handler;
}

}  // namespace

const std::vector<const char*>& language_keys() {
    static const std::vector<const char*> keys = all_keys();
    return keys;
}

bool is_language_key(const QByteArray& key) {
    // Built once from the list on the first query; repeated keys collapse into one entry.
    static const QSet<QByteArray> set = [] {
        QSet<QByteArray> s;
        for (const char* k : language_keys()) s.insert(QByteArray(k));
        return s;
    }();
    return set.contains(key);
}

void set_unknown_key_handler(std::function<void(const QByteArray&)> handler) {
    unknown_key_handler() = std::move(handler);
}

void report_if_unknown_key(const QByteArray& key) {
    // The handler is tested first, so with no handler the set is never built or searched.
    if (unknown_key_handler() && !is_language_key(key)) unknown_key_handler()(key);
}
