#pragma once
// The only write the program makes to a disk: sector 0 of a searched drive rewritten as a
// master boot record holding the partitions found. Every refusal writes nothing.
#include <QList>
#include <QString>
#include <string>

#include "devices/drive_list.h"
#include "partition/partition_item.h"
#include "platform/device.h"

enum class table_write_e {
    written,
    no_drive,               // no drive chosen (or the heading record)
    search_running,
    not_searched,           // no finished search whose drive could be opened
    nothing_to_write,       // empty list: the boot code alone would replace a working loader
    starts_at_sector_zero,  // a disk formatted whole: its boot sector would be overwritten
    beyond_32_bits,         // start or count does not fit the table's 32-bit fields
    no_geometry,
    open_failed,
    sector_size,            // only drives of 512-byte sectors
    drive_changed,          // what the path opens now is not what was searched
    read_failed,
    gpt_disk,               // sector 1 holds a valid GPT header
    write_failed,
    flush_failed,
    table_intact,           // every entry points at what it describes and covers what was found
    nothing_new,            // every partition found is already in the table
    too_many_partitions,    // the entries kept and the partitions found do not fit four slots
    backup_failed,          // the old sector 0 could not be saved: nothing written
    backup_unreadable,      // restore: not a readable saved sector 0
    backup_other_disk,      // restore: the backup's disk signature is not this disk's
};

struct table_write_result_s {
    table_write_e code = table_write_e::written;
    std::string detail;  // the system's reason for an I/O failure, else empty
    bool ok() const { return code == table_write_e::written; }
};

// One line for the user: what happened, or why nothing was written.
QString table_write_message(const table_write_result_s& result);

// The checks that need no disk access: something to write, nothing at sector 0, everything
// within 32 bits, a geometry to compute CHS values from.
table_write_result_s check_table_plan(const drive_item_s& drive, const QList<partition_item_s>& found);

// Reopens the drive for writing, checks that it is the one searched (identity), carries no GPT
// and has no intact table; keeps the old table's sound entries in their slots and places the
// partitions found in the others; saves the old sector 0 to backup_file (created new; the
// path saved to is put in saved_to), then writes the new sector 0 and flushes it. Success
// only once the sector reached the disk.
table_write_result_s rewrite_partition_table(const drive_item_s& drive,
                                             const platform::device_identity_s& searched_identity,
                                             const QList<partition_item_s>& found, const QString& backup_file,
                                             QString* saved_to = nullptr);

// Writes a saved sector 0 back: the file is one saved sector 0, the drive opens for writing
// with 512-byte sectors, carries no GPT, and its disk signature is the backup's.
table_write_result_s restore_partition_table(const drive_item_s& drive, const QString& backup_file);
