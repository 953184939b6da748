/*
 * Runs the lost-partition search either on its own thread or on the caller's. Both paths go
 * through search_body, which passes each find to append_found and stores the outcome under lock_.
 * searching_ is claimed by compare-exchange, so only one search runs at a time, and set_drive and
 * write_partition_table refuse while it is set. write_partition_table works from the last search's
 * snapshot, not from any drive set since.
 */
#include "partition/partition_repair.h"

#include <QMutexLocker>

#include "partition/sector_zero_backup.h"
#include "platform/disks.h"

partition_repair_c::partition_repair_c(QObject* parent) : QThread(parent) {
    register_partition_item_type();
}

// Stopping first lets wait() return once the loop next checks the flag, instead of after the whole
// scan.
partition_repair_c::~partition_repair_c() {
    request_stop();
    wait();
}

bool partition_repair_c::set_drive(const drive_item_s& drive) {
    if (is_searching()) return false;
    QMutexLocker guard(&lock_);
    drive_ = drive;
    return true;
}

drive_item_s partition_repair_c::drive() const {
    QMutexLocker guard(&lock_);
    return drive_;
}

bool partition_repair_c::start_search(const drive_item_s& drive) {
    bool idle = false;
    // Only a caller that flips searching_ from false to true goes on; a concurrent one returns
    // false without touching drive_.
    if (!searching_.compare_exchange_strong(idle, true)) return false;
    {
        QMutexLocker guard(&lock_);
        drive_ = drive;
    }
    // Cleared so that a stop asked of the previous run does not end this one at once.
    state_.stop_requested.store(false, std::memory_order_relaxed);
    // The previous run may still be returning from run(); start() would then do nothing.
    if (isRunning()) wait();
    start(QThread::InheritPriority);
    return true;
}

bool partition_repair_c::search_now(const drive_item_s& drive) {
    bool idle = false;
    if (!searching_.compare_exchange_strong(idle, true)) return false;
    {
        QMutexLocker guard(&lock_);
        drive_ = drive;
    }
    state_.stop_requested.store(false, std::memory_order_relaxed);
    search_body();
    searching_.store(false);
    return true;
}

void partition_repair_c::request_stop() {
    state_.stop_requested.store(true, std::memory_order_relaxed);
}

QList<partition_item_s> partition_repair_c::partitions() const {
    QMutexLocker guard(&lock_);
    return partitions_;
}

partition_search_outcome_s partition_repair_c::last_outcome() const {
    QMutexLocker guard(&lock_);
    return outcome_;
}

table_write_result_s partition_repair_c::last_write_result() const {
    QMutexLocker guard(&lock_);
    return write_result_;
}

void partition_repair_c::run() {
    search_body();
    searching_.store(false);
}

void partition_repair_c::search_body() {
    drive_item_s drive;
    {
        QMutexLocker guard(&lock_);
        drive = drive_;
        // Recorded here so that a later write targets the drive this search read, even after
        // set_drive changes drive_.
        searched_drive_ = drive_;
        partitions_.clear();
        outcome_ = {};
    }
    state_.progress.store(0.0, std::memory_order_relaxed);
    state_.unreadable_blocks.store(0, std::memory_order_relaxed);
    partition_search_outcome_s outcome =
        search_partitions(drive, state_, [this](const partition_item_s& found) { append_found(found); });
    QMutexLocker guard(&lock_);
    outcome_ = outcome;
}

void partition_repair_c::append_found(const partition_item_s& partition) {
    {
        QMutexLocker guard(&lock_);
        partitions_.append(partition);
    }
    // Emitted after the lock is released, so a directly connected slot can call partitions()
    // without relocking the non-recursive lock_.
    emit partition_found();
}

void partition_repair_c::set_backup_file(const QString& path) {
    QMutexLocker guard(&lock_);
    backup_file_ = path;
}

QString partition_repair_c::last_backup_file() const {
    QMutexLocker guard(&lock_);
    return last_backup_file_;
}

int partition_repair_c::write_partition_table() {
    table_write_result_s result;
    QString saved_to;
    if (is_searching()) {
        result = {table_write_e::search_running, {}};
    } else {
        drive_item_s drive;
        partition_search_outcome_s outcome;
        QList<partition_item_s> found;
        QString backup;
        {
            QMutexLocker guard(&lock_);
            // One lock gives a drive, an outcome and a list from the same search; the disk work
            // below runs unlocked.
            drive = searched_drive_;
            outcome = outcome_;
            found = partitions_;
            backup = backup_file_;
        }
        if (backup.isEmpty())
            backup = default_backup_file(
                QString::fromStdString(platform::physical_drive_backing(drive.drive_path.toStdString())));
        // not_searched covers both the case where no search has finished (default outcome) and a
        // searched drive that could not be opened.
        if (drive.drive_path.isEmpty() || !drive.geometry)
            result = {table_write_e::no_drive, {}};
        else if (!outcome.opened)
            result = {table_write_e::not_searched, {}};
        else
            result = rewrite_partition_table(drive, outcome.identity, found, backup, &saved_to);
    }
    QMutexLocker guard(&lock_);
    write_result_ = result;
    // Overwritten on every call, so a refusal also clears the previous backup path.
    last_backup_file_ = saved_to;
    return result.ok() ? 0 : -1;
}
