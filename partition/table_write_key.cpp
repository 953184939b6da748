/*
 * Maps each table_write_e outcome of a partition table rewrite to the language key the user
 * interface words it with. Most codes have a partition_write_ key of their own. written and
 * nothing_to_write reuse partition_ keys, and the two restore codes use partition_restore_ keys.
 */
#include "partition/table_write_key.h"

const char* table_write_key(table_write_e code) {
    switch (code) {
    case table_write_e::written: return "partition_finished";
    case table_write_e::no_drive: return "partition_write_no_drive";
    case table_write_e::search_running: return "partition_write_search_running";
    case table_write_e::not_searched: return "partition_write_not_searched";
    case table_write_e::nothing_to_write: return "partition_nothing_found";
    case table_write_e::starts_at_sector_zero: return "partition_write_sector_zero";
    case table_write_e::beyond_32_bits: return "partition_write_beyond_32_bits";
    case table_write_e::no_geometry: return "partition_write_no_geometry";
    case table_write_e::open_failed: return "partition_write_open_failed";
    case table_write_e::sector_size: return "partition_write_sector_size";
    case table_write_e::drive_changed: return "partition_write_drive_changed";
    case table_write_e::read_failed: return "partition_write_read_failed";
    case table_write_e::gpt_disk: return "partition_write_gpt_disk";
    case table_write_e::write_failed: return "partition_write_write_failed";
    case table_write_e::flush_failed: return "partition_write_flush_failed";
    case table_write_e::table_intact: return "partition_write_table_intact";
    case table_write_e::nothing_new: return "partition_write_nothing_new";
    case table_write_e::too_many_partitions: return "partition_write_too_many";
    case table_write_e::backup_failed: return "partition_write_backup_failed";
    case table_write_e::backup_unreadable: return "partition_restore_unreadable";
    case table_write_e::backup_other_disk: return "partition_restore_other_disk";
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer. Such a
    // value then reads as a failed write, never as a null key.
    return "partition_write_write_failed";
}
