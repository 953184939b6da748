/*
 * Keeps one process-wide table of opened physical disks and moves sectors between them and
 * callers. drive_table_open allocates the transfer buffer and the timed device mutex once, opens
 * the drives and starts the poll thread; drive_table_rescan reopens the drives under the same
 * mutex. Each transfer checks the drive unlocked, takes the mutex with a timeout and then checks
 * the entry again, since a rescan may have changed it meanwhile. Sector reads and writes pass
 * through the shared transfer buffer, while run reads go straight into the caller's memory.
 */
#include "disk/sector_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "disk/drive_table.h"
#include "platform/disks.h"
#include "platform/trace.h"

using namespace std::chrono_literals;

namespace drive_table_detail {

// Created on first call and never deleted, so references to the table stay valid through process
// exit.
drive_table_s& table() {
    static auto* state = new drive_table_s;
    return *state;
}

// Refreshes the sector size, sector count and status from the device. A failed verify, a failed
// geometry query or a sector size other than 512 marks the entry not ready and returns false. On
// success the status is either 0 or write-protected.
bool query_geometry(drive_entry_s& entry) {
    if (!platform::device_check_verify(entry.handle)) {
        entry.status = drive_status_not_ready;
        return false;
    }
    platform::disk_geometry_s geometry;
    if (!platform::device_get_geometry(entry.handle, geometry)) {
        entry.status = drive_status_not_ready;
        return false;
    }
    entry.sector_size = static_cast<uint16_t>(geometry.bytes_per_sector);
    // Everything above works with 512-byte sectors only.
    if (geometry.bytes_per_sector != 512) {
        entry.status = drive_status_not_ready;
        return false;
    }
    // A 32-bit product, as the drive table has always kept it.
    entry.sector_count = static_cast<uint32_t>(geometry.cylinders) * geometry.tracks_per_cylinder *
                         geometry.sectors_per_track;
    entry.status = platform::device_is_writable(entry.handle) ? 0 : drive_status_write_protected;
    return true;
}

}  // namespace drive_table_detail

using namespace drive_table_detail;

namespace {

// drive_count is atomic and read without the mutex. It stays 0 until drive_table_open succeeds, so
// no drive is valid before then.
bool valid_drive(unsigned drive) {
    return drive < table().drive_count.load();
}

// Closes every entry and opens each drive of the disk list, printing one console line per
// drive. A disk that cannot be opened (no rights to it, gone) leaves its entry not ready and the
// later drives keep their numbers: drive N is always the N-th disk of the list, which volume
// locations and scan files refer to. Returns one past the last drive opened. Caller holds
// device_mutex.
unsigned open_drives() {
    drive_table_s& t = table();
    for (auto& entry : t.drives) {
        entry.handle.reset();
        entry.status = drive_status_not_ready;
        entry.sector_size = 0;
        entry.sector_count = 0;
    }
    // At most drive_table_size disks get an entry; later disks in the list are not opened.
    const size_t disk_count = std::min<size_t>(platform::disk_list().size(), drive_table_size);
    unsigned extent = 0;
    for (unsigned n = 0; n < disk_count; ++n) {
        std::string path = platform::physical_drive_path(n);
        platform::device_handle handle = platform::device_open(path, platform::access_read);
        if (!handle) {
            platform::tracef("Disk# %u <== %s (Cannot open: %s)\n", n, path.c_str(), platform::last_error().c_str());
            continue;
        }
        drive_entry_s& entry = t.drives[n];
        entry.handle = std::move(handle);
        platform::tracef("Disk# %u <== %s", n, path.c_str());
        if (query_geometry(entry)) {
            // For example, 512 bytes × 2,097,152 sectors / 1024 / 1024 gives 1024 MB. The product
            // is widened to 64 bits so it cannot wrap.
            uint64_t megabytes = uint64_t{entry.sector_size} * entry.sector_count / 1024 / 1024;
            platform::tracef(" (%uMB, %u bytes * %u sectors)\n", static_cast<unsigned>(megabytes),
                             static_cast<unsigned>(entry.sector_size), static_cast<unsigned>(entry.sector_count));
        } else {
            platform::tracef(" (Not Ready)\n");
        }
        // Advanced only on a successful open, so disks that fail at the end of the list fall
        // beyond drive_count, while a failed disk in the middle keeps a not-ready entry.
        extent = n + 1;
    }
    return extent;
}

// The entry of a drive for a transfer, with device_mutex held; null when the table changed
// under the caller (a rescan between its check and its lock).
drive_entry_s* locked_entry(unsigned drive) {
    // Rechecked under the mutex, because drive_count or the handle may have changed since the
    // caller's unlocked checks.
    if (!valid_drive(drive) || !table().drives[drive].handle) return nullptr;
    return &table().drives[drive];
}

}  // namespace

int drive_table_open() {
    drive_table_s& t = table();
    // The buffer and mutex are allocated once and kept across later calls. A failed allocation
    // reports 0 drives.
    if (!t.transfer_buffer) {
        t.transfer_buffer = static_cast<uint8_t*>(platform::aligned_alloc_buffer(transfer_buffer_size));
        if (!t.transfer_buffer) return 0;
    }
    if (!t.device_mutex) {
        t.device_mutex = new (std::nothrow) std::timed_mutex;
        if (!t.device_mutex) return 0;
    }
    std::lock_guard guard(*t.device_mutex);
    unsigned opened = open_drives();
    // If the poll thread cannot start, drive_count stays 0 and no drive is valid.
    t.drive_count = start_poll_thread() ? opened : 0;
    return static_cast<int>(t.drive_count.load());
}

int drive_table_rescan() {
    drive_table_s& t = table();
    if (!t.device_mutex) return 0;  // never opened: nothing to rescan
    std::lock_guard guard(*t.device_mutex);
    t.drive_count = open_drives();
    return static_cast<int>(t.drive_count.load());
}

uint8_t drive_prepare(unsigned drive) {
    drive_table_s& t = table();
    if (!t.device_mutex) return drive_status_not_ready;
    std::unique_lock lock(*t.device_mutex, std::defer_lock);
    // Waits up to 5 s for a transfer or rescan to finish. On timeout the drive reports not ready
    // and its geometry is not refreshed.
    if (!lock.try_lock_for(5000ms)) return drive_status_not_ready;
    drive_entry_s* entry = locked_entry(drive);
    if (!entry) return drive_status_not_ready;
    // Its boolean result is ignored. The status it stored in the entry is returned instead, e.g.
    // not ready after a failed verify.
    query_geometry(*entry);
    return entry->status;
}

uint8_t drive_state(unsigned drive) {
    // Returns the status last stored in the entry, with no lock taken and no device query.
    if (!valid_drive(drive)) return drive_status_not_ready;
    return table().drives[drive].status;
}

namespace {

// Steps shared by reads and writes: the checks, the lock and the transfer size.
struct transfer_s {
    // Held from begin_transfer until the transfer_s leaves scope, so the device call and the
    // buffer copy both run under device_mutex.
    std::unique_lock<std::timed_mutex> lock;
    drive_entry_s* entry = nullptr;
    size_t byte_count = 0;
    uint64_t byte_offset = 0;
};

uint8_t begin_transfer(unsigned drive, uint32_t first_sector, uint32_t count, transfer_s& transfer) {
    drive_table_s& t = table();
    // Rejects invalid or not-ready drives before waiting on the mutex, which is then tried for at
    // most 3 s.
    if (!valid_drive(drive) || (t.drives[drive].status & drive_status_not_ready) || !t.device_mutex)
        return sector_not_ready;
    transfer.lock = std::unique_lock(*t.device_mutex, std::defer_lock);
    if (!transfer.lock.try_lock_for(3000ms)) return sector_not_ready;
    transfer.entry = locked_entry(drive);
    if (!transfer.entry) return sector_not_ready;
    // Ready drives have 512-byte sectors, so 8 sectors from sector 100 give 4096 bytes at offset
    // 51,200.
    transfer.byte_count = size_t{transfer.entry->sector_size} * count;
    transfer.byte_offset = uint64_t{transfer.entry->sector_size} * first_sector;
    return sector_ok;
}

}  // namespace

uint8_t drive_read_sectors(unsigned drive, void* destination, uint32_t first_sector, uint8_t count) {
    transfer_s transfer;
    if (uint8_t result = begin_transfer(drive, first_sector, count, transfer)) return result;
    // Oversized requests are refused before any device access. A zero count succeeds without
    // touching the device or the destination.
    if (transfer.byte_count > transfer_buffer_size) return sector_parameter_error;
    if (transfer.byte_count == 0) return sector_ok;
    if (!destination) return sector_parameter_error;
    uint8_t* buffer = table().transfer_buffer;
    // Reads into the shared buffer and copies out only on a full read, so a short read leaves
    // destination untouched. The held mutex keeps other transfers off the buffer meanwhile.
    int64_t got = platform::device_read(transfer.entry->handle, buffer, transfer.byte_count, transfer.byte_offset);
    if (got != static_cast<int64_t>(transfer.byte_count)) return sector_error;
    std::memcpy(destination, buffer, transfer.byte_count);
    return sector_ok;
}

uint8_t drive_read_run(unsigned drive, void* destination, uint32_t first_sector, uint32_t count) {
    transfer_s transfer;
    if (uint8_t result = begin_transfer(drive, first_sector, count, transfer)) return result;
    // Reads straight into destination, so the limit is run_read_limit rather than the transfer
    // buffer. fat_read_file caps its multi-cluster runs at this limit.
    if (transfer.byte_count > run_read_limit) return sector_parameter_error;
    if (transfer.byte_count == 0) return sector_ok;
    if (!destination) return sector_parameter_error;
    int64_t got = platform::device_read(transfer.entry->handle, destination, transfer.byte_count, transfer.byte_offset);
    return got == static_cast<int64_t>(transfer.byte_count) ? sector_ok : sector_error;
}

uint8_t drive_write_sectors(unsigned drive, const void* source, uint32_t first_sector, uint8_t count) {
    transfer_s transfer;
    if (uint8_t result = begin_transfer(drive, first_sector, count, transfer)) return result;
    // Refused before any copy when the last geometry query found the device not writable.
    if (transfer.entry->status & drive_status_write_protected) return sector_write_protected;
    if (transfer.byte_count > transfer_buffer_size) return sector_parameter_error;
    if (transfer.byte_count == 0) return sector_ok;
    if (!source) return sector_parameter_error;
    uint8_t* buffer = table().transfer_buffer;
    std::memcpy(buffer, source, transfer.byte_count);
    int64_t put = platform::device_write(transfer.entry->handle, buffer, transfer.byte_count, transfer.byte_offset);
    return put == static_cast<int64_t>(transfer.byte_count) ? sector_ok : sector_error;
}

// Answers from the cached entry, without the mutex or any device access. Command 0 checks
// readiness, 1 gives the sector count as uint32, 2 the sector size as uint16, and 3 a fixed value
// of 128.
uint8_t drive_query(unsigned drive, unsigned command, void* out) {
    if (!valid_drive(drive) || (table().drives[drive].status & drive_status_not_ready)) return sector_not_ready;
    const drive_entry_s& entry = table().drives[drive];
    switch (command) {
    case 0:
        return sector_ok;
    case 1: {
        if (!out) return sector_parameter_error;
        uint32_t count = entry.sector_count;
        std::memcpy(out, &count, sizeof count);
        return sector_ok;
    }
    case 2: {
        if (!out) return sector_parameter_error;
        uint16_t size = entry.sector_size;
        std::memcpy(out, &size, sizeof size);
        return sector_ok;
    }
    case 3: {
        if (!out) return sector_parameter_error;
        uint32_t erase_block = 128;
        std::memcpy(out, &erase_block, sizeof erase_block);
        return sector_ok;
    }
    default:
        return sector_parameter_error;
    }
}

namespace sector_device_test {

// Stops the poll thread, then clears every entry under the mutex. The buffer and the mutex stay
// allocated, so drive_table_open can run again.
void reset() {
    stop_poll_thread();
    drive_table_s& t = table();
    if (!t.device_mutex) return;
    std::lock_guard guard(*t.device_mutex);
    for (auto& entry : t.drives) {
        entry.handle.reset();
        entry.status = drive_status_not_ready;
        entry.sector_size = 0;
        entry.sector_count = 0;
    }
    t.drive_count = 0;
}

unsigned drive_count() {
    return table().drive_count.load();
}

}  // namespace sector_device_test
