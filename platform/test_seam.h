#pragma once
// Test-only seams: the disk list, in-memory disks, a disk's reported sector size, media that
// vanish and blocks that cannot be read. Never used by the program itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::test {

// Replaces the disk list (nullopt: back to TARNWELL_DISKS or /sys/block).
void set_disk_list(std::optional<std::vector<std::string>> paths);

// Registers a buffer as the disk "mem:NAME" (put that path in the disk list). The buffer is
// shared: writes through the device change it, and a test may change it between reads.
void add_memory_disk(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data);
void remove_memory_disks();
// Bytes read from the memory disk NAME since it was last added (still known after it was removed):
// how much a reader really read.
uint64_t memory_disk_bytes_read(const std::string& name);

// A removed medium: the device stays open but reads fail and the check-verify query fails.
void set_medium_present(const std::string& path, bool present);
// Reads touching [offset, offset + length) of this disk fail (a damaged disk).
void add_bad_range(const std::string& path, uint64_t offset, uint64_t length);
// The sector size the disk reports (512 unless set).
void set_sector_size(const std::string& path, uint32_t sector_size);
// Every read of this disk first waits this long (a slow disk, so a test can pause a scan).
void set_read_delay(const std::string& path, uint32_t microseconds);
// A gate on a disk's reads: while it is closed every read of the disk waits at it (holding
// whatever lock its caller holds), so a test can keep a thread inside a read until it opens it.
void close_read_gate(const std::string& path);
void open_read_gate(const std::string& path);
// How many reads of the disk wait at its gate now.
int reads_held_at_gate(const std::string& path);
// A gate on making files in a folder: while it is closed every file created directly in that
// folder (a recovered file, a scan file, the probe of a folder check) waits at it first, as on a
// stalled disk, until a test opens it. folder without a trailing "/".
void close_write_gate(const std::string& folder);
void open_write_gate(const std::string& folder);
// How many file creations wait at the folder's gate now.
int writes_held_at_gate(const std::string& folder);
// Opening the disk fails with "Permission denied", as for a user without rights to it.
void set_access_denied(const std::string& path, bool denied);
// Forgets every medium, bad range and sector size setting, and opens every gate.
void reset_disk_settings();

}  // namespace platform::test
