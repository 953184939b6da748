// tarnwell partitions DRIVE: the lost NTFS and FAT32 partitions of a drive; with --write --yes
// the drive's master boot record rewritten to hold them (the old sector 0 saved first), and
// with --restore FILE --yes a saved sector 0 written back.
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/progress_bar.h"
#include "devices/drive_list.h"
#include "devices/volume_list.h"
#include "partition/partition_repair.h"
#include "partition/sector_zero_backup.h"
#include "platform/disks.h"

namespace {

// DRIVE is an index of 'tarnwell drives', the drive's name there, or the disk or image it
// reads: a name stays right when a disk plugged in meanwhile has moved the indexes.
bool choose_drive(const std::string& argument, drive_item_s& drive, std::string& error) {
    // The list is enumerated afresh. Entry 0 is never chosen, by index or by name, so indexes
    // start at 1.
    enumerate_drives();
    const auto& drives = drive_list();
    // Up to three digits count as an index, as in "2"; longer digit strings such as "1234" are
    // looked up as names instead.
    bool number = !argument.empty() && argument.size() < 4 &&
                  argument.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        long index = std::stol(argument);
        // "0" is refused just like an index past the end of the list.
        if (index >= 1 && index < drives.size()) {
            drive = drives[index];
            return true;
        }
        error = "no drive " + argument + " (see tarnwell drives)";
        return false;
    }
    for (qsizetype i = 1; i < drives.size(); ++i) {
        const std::string name = drives[i].drive_path.toStdString();
        // A name matches either the drive's path in the list or the disk or image that path is
        // backed by.
        if (!argument.empty() && (argument == name || argument == platform::physical_drive_backing(name))) {
            drive = drives[i];
            return true;
        }
    }
    error = "no drive named " + argument + " (see tarnwell drives)";
    return false;
}

uint64_t size_bytes(const partition_item_s& partition) {
    // The sector range is inclusive and counted in 512-byte sectors, so sectors 2048 to 4095 give
    // 2048 * 512 = 1048576 bytes.
    return (partition.end_sector - partition.start_sector + 1) * 512;
}

void print_partitions(const QList<partition_item_s>& found, const drive_item_s& drive, const std::string& device,
                      uint64_t unreadable, bool json) {
    // The JSON output lists every partition with its size, together with the unreadable block
    // count. The text output prints a table and a one-line summary.
    if (json) {
        QJsonArray list;
        for (const auto& p : found) {
            QJsonObject object;
            object["file_system"] = p.file_system;
            object["partition_type"] = static_cast<int>(p.partition_type);
            object["start_sector"] = static_cast<qint64>(p.start_sector);
            object["end_sector"] = static_cast<qint64>(p.end_sector);
            object["size_bytes"] = static_cast<qint64>(size_bytes(p));
            list.append(object);
        }
        QJsonObject result;
        result["drive_path"] = drive.drive_path;
        result["device"] = QString::fromStdString(device);
        result["unreadable_blocks"] = static_cast<qint64>(unreadable);
        result["partitions"] = list;
        print_json(result);
        return;
    }
    text_table table({"#", "File system", "Type", "Start sector", "End sector", "Size"});
    int n = 0;
    for (const auto& p : found)
        table.add_row({QString::number(++n), p.file_system, QString::asprintf("0x%02X", p.partition_type & 0xFF),
                       QString::number(p.start_sector), QString::number(p.end_sector), format_size(size_bytes(p))});
    table.print();
    std::printf("%d partitions found on %s (%s)", n, device.c_str(), drive.drive_path.toLocal8Bit().constData());
    // The count of unreadable blocks is printed only when it is nonzero.
    if (unreadable) std::printf("; %llu unreadable blocks skipped", static_cast<unsigned long long>(unreadable));
    std::printf("\n");
}

int restore_sector_zero(const drive_item_s& drive, const std::string& device, const std::string& file,
                        bool yes) {
    // Without --yes nothing is written, and the message says what would be written.
    if (!yes)
        return fail(exit_usage, "--restore writes " + file + " back to sector 0 of " + device + "; add --yes to do it");
    std::fprintf(stderr, "tarnwell: restoring sector 0 of %s (%s) from %s\n", device.c_str(),
                 drive.drive_path.toLocal8Bit().constData(), file.c_str());
    // The file is written back through restore_partition_table, and a failure returns exit_failed
    // with the write's own message.
    const table_write_result_s result = restore_partition_table(drive, QString::fromStdString(file));
    if (!result.ok()) return fail(exit_failed, table_write_message(result).toStdString());
    std::fprintf(stderr, "tarnwell: sector 0 was restored from %s.\n", file.c_str());
    return exit_ok;
}

void say_written(const partition_repair_c& search, const std::string& drive_index) {
    // The undo hint quotes the backup path so that the command can be run again as printed.
    const std::string backup = search.last_backup_file().toStdString();
    std::fprintf(stderr, "tarnwell: %s\n", table_write_message(search.last_write_result()).toLocal8Bit().constData());
    std::fprintf(stderr, "tarnwell: the old sector 0 is saved in %s (undo: tarnwell partitions %s --restore '%s' --yes)\n",
                 backup.c_str(), drive_index.c_str(), backup.c_str());
    std::fprintf(stderr,
                 "tarnwell: the search finds NTFS and FAT32 only; other file systems (ext4, FAT16, exFAT ...) keep "
                 "their entries only where the old table still listed them\n");
}

}  // namespace

int run_partitions_command(const arguments_s& arguments) {
    if (arguments.positional.size() != 1) return fail(exit_usage, "expected one DRIVE argument");
    drive_item_s drive;
    std::string error;
    if (!choose_drive(arguments.positional[0], drive, error)) return fail(exit_usage, error);
    // device is the disk or image behind the chosen drive, and it names the drive in every
    // message.
    const std::string device = platform::physical_drive_backing(drive.drive_path.toStdString());
    const bool write = arguments.flag("--write");
    const auto restore = arguments.value("--restore");
    const auto backup = arguments.value("--backup");
    // --restore excludes writing and is handled before anything else, so a restore never runs a
    // search.
    if (restore && (write || backup)) return fail(exit_usage, "--restore goes without --write and --backup");
    if (restore) {
        // An empty value, as from "--restore=", is refused here.
        if (restore->empty()) return fail(exit_usage, "--restore needs a file");
        return restore_sector_zero(drive, device, *restore, arguments.flag("--yes"));
    }
    // --backup only names where the write saves the old sector 0, so it needs --write and a file
    // name.
    if (backup && (!write || backup->empty())) return fail(exit_usage, "--backup FILE goes with --write");
    if (arguments.flag("--yes") && !write) return fail(exit_usage, "--yes goes with --write or --restore");
    // Sector 0 is rewritten only when --write and --yes are both given: --yes alone is refused,
    // and --write alone only explains.
    if (write && !arguments.flag("--yes"))
        return fail(exit_usage, "--write rewrites sector 0 (the partition table and boot code) of " + device +
                                    " from the partitions found; add --yes to do it");

    // The type is registered and the interrupt handler installed before the search starts, since
    // the loop below polls interrupted().
    register_partition_item_type();
    install_interrupt_handler();
    partition_repair_c search;
    if (backup) search.set_backup_file(QString::fromStdString(*backup));
    if (!search.start_search(drive)) return fail(exit_failed, "the search could not start");
    progress_bar_c bar("Searching");
    // Each wait(100) that returns false refreshes the bar with the partitions found so far. An
    // interrupt asks the search to stop, and the loop then waits until it ends.
    while (!search.wait(100)) {
        if (interrupted()) search.request_stop();
        bar.update(search.progress(), std::to_string(search.partitions().size()) + " found");
    }
    bar.finish();
    // A drive that could not be opened fails even though the search ran.
    if (!search.last_outcome().opened) return fail(exit_failed, "cannot read " + device);
    // The partitions are printed even after an interrupt, and the write is then skipped.
    print_partitions(search.partitions(), drive, device, search.unreadable_blocks(), arguments.flag("--json"));
    if (interrupted()) return fail(exit_interrupted, "interrupted; nothing written");
    if (!write) return exit_ok;

    std::fprintf(stderr, "tarnwell: writing the partition table of %s (%s)\n", device.c_str(),
                 drive.drive_path.toLocal8Bit().constData());
    // A nonzero return means the write failed. If the backup was already saved, its path is still
    // printed.
    if (search.write_partition_table() != 0) {
        if (!search.last_backup_file().isEmpty())
            std::fprintf(stderr, "tarnwell: the old sector 0 is saved in %s\n",
                         search.last_backup_file().toLocal8Bit().constData());
        return fail(exit_failed, table_write_message(search.last_write_result()).toStdString());
    }
    // The undo hint reuses the DRIVE word as typed, so it names the same drive the user chose.
    say_written(search, arguments.positional[0]);
    return exit_ok;
}
