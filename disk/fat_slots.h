#pragma once
// The reader's volume numbers, handed out to their users: each user of the reader in the
// process gets a number, a volume object and a long-name buffer of its own, so that one never
// remounts the volume another is reading.
#include <cstdint>

#include "disk/fat_reader.h"

enum class fat_slot_user : unsigned {
    scan_engine = 0,        // the FAT scan engine: its walk and its extractions
    readability_check = 1,  // the check that a volume mounts before a scan starts
};

struct fat_slot_s {
    unsigned number = 0;            // the volume number ("N:" in a fat_open_dir path)
    fat_volume* volume = nullptr;   // created once, never destroyed
    char16_t* long_name = nullptr;  // fat_long_name_units units, for fat_entry_info::long_name
};

// The user's slot.
fat_slot_s fat_slot(fat_slot_user user);

// Points the user's volume number at a place on a drive and registers its volume object there,
// so that the next fat_open_dir on it mounts afresh. Returns the slot.
fat_slot_s fat_place_slot(fat_slot_user user, uint8_t drive, uint8_t partition, uint32_t start_sector);
