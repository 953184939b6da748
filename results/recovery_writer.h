#pragma once
// Writing rows of a finished scan into the folder the user chose: one loop for the recovery
// worker and the command-line tool. Names from the disk are made safe and unique within the run;
// a file whose read failed keeps what could be read and counts as failed; a file cut short by a
// stop is removed. The loop checks the stop between files and after each one.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engines/recovery_base.h"
#include "devices/volume_list.h"
#include "engines/recovery_item.h"
#include "results/target_names.h"

// One file to write: the row and the folders below the target it goes into (none: the target).
struct recovery_job_s {
    recovery_item_s row;
    QStringList folders;
};

// Counts of one run, read by another thread while the run goes on.
struct recovery_counts_s {
    std::atomic<unsigned> written{0};
    std::atomic<unsigned> failed{0};
    std::atomic<uint64_t> bytes{0};
};

// What the loop tells its caller as it goes (on the loop's thread).
struct recovery_report_s {
    // A file that could not be written whole: its path, and whether part of it was kept.
    std::function<void(const QString& path, bool partial_kept)> file_failed;
    // A folder below the target that could not be made.
    std::function<void(const QString& error)> folder_failed;
    // Why writing failed ("No space left on device"), once per reason in a run, before the
    // file_failed of the file that met it first.
    std::function<void(const QString& reason)> write_failed;
};

enum class recovery_end_e {
    finished,  // every job was tried
    stopped,   // the stop came; the file being written then was removed
};

// Writes the jobs in order with engine->extract. stop_requested is polled before and after each
// file. The engine must stay untouched (no reset) until the call returns.
recovery_end_e write_recovery_jobs(recovery_base_c* engine, const QString& target,
                                   const std::vector<recovery_job_s>& jobs,
                                   const std::function<bool()>& stop_requested, recovery_counts_s& counts,
                                   const recovery_report_s& report = {});

// True when the target folder lies on the volume (under one of its mount points, or on its
// device): writing there may overwrite the very files being recovered.
bool target_on_volume(const volume_item_s& volume, const QString& target);
