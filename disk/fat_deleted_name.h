#pragma once
// Long names of deleted entries. Deleting a file overwrites the first byte of its short entry
// and of each of its long-name entries with 0xE5, so the long-name entries lose their sequence
// numbers; their order on disk still gives it (the entry nearest the short entry holds units 1
// to 13), and the checksum they carry ties them to the short entry and restores its lost first
// byte: with the other ten name bytes fixed, exactly one first byte gives that checksum.
#include <cstdint>

#include "disk/fat_reader.h"
#include "platform/byte_reader.h"

namespace fat_detail {

constexpr unsigned long_name_entry_units = 13;
constexpr unsigned long_name_max_entries = 20;  // 255 units

// Deleted long-name entries seen in a row in front of the entry being read.
struct deleted_run_s {
    uint8_t count = 0;         // entries held, in on-disk order (the name's end first)
    uint8_t checksum = 0;
    bool holds_end = false;    // the first entry carries the name's end (a 0 unit and padding)
    uint16_t first_index = 0;  // directory index of the first entry
    uint8_t lengths[long_name_max_entries] = {};
    char16_t units[long_name_max_entries][long_name_entry_units] = {};
};

// Takes a deleted long-name entry (first byte 0xE5) at directory index `index` into the run:
// it continues the run when it carries the run's checksum and the run does not end above it,
// else it starts a run of its own (or empties the run when it is no long-name entry at all).
void take_deleted_long_name_entry(platform::byte_reader entry, uint16_t index, deleted_run_s& run);

// For a deleted short entry: rebuilds the run's long name into name (256 units, 0-terminated)
// and returns the restored first byte of the short name, or 0 when the run does not belong to
// the entry (empty, broken, a first byte no short name may hold, an end that does not fit).
uint8_t rebuild_deleted_long_name(const deleted_run_s& run, platform::byte_reader short_entry,
                                  char16_t (&name)[fat_long_name_units]);

// True for a byte a short name may begin with (0x05 stands for 0xE5).
bool legal_first_short_name_byte(uint8_t byte);

}  // namespace fat_detail
