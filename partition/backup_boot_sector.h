#pragma once
// A boot sector found by the search may be a backup copy whose volume lost its first sector:
// a FAT32 copy lies at the boot sector's backup field (usually 6) behind the start, an NTFS
// copy in the volume's last sector. Taking the copy's place as the start would break the
// volume, so the start is worked out from where the volume's own structures lie.
#include <cstdint>
#include <functional>

#include "partition/boot_sector_match.h"
#include "platform/byte_reader.h"

// Reads one 512-byte sector of the drive into destination; false when it cannot.
using sector_read_fn = std::function<bool(uint64_t sector, uint8_t* destination)>;

// The first sector of the volume whose boot sector (or its copy) lies at sector `at`: `at`
// itself unless the volume's structures (the FATs, the master file table) lie where they
// would for a copy and not where they would for the first sector.
uint64_t volume_start_from_boot_sector(const boot_sector_match_s& match, platform::byte_reader boot_sector,
                                       uint64_t at, const sector_read_fn& read);
