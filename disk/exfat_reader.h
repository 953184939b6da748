#pragma once
// A read-only exFAT reader over the sector device layer, made for recovery: it mounts a volume
// from its boot region, lists directory entry sets live and deleted, and gives the clusters
// of a file or folder either along the FAT or as consecutive clusters from the first one
// (the usual case: exFAT writes unfragmented data without a chain, and a deleted file keeps
// its first cluster and length in its entry set).
//
// Every length, count and cluster number is checked against what was read and against the
// volume; a lying structure gives a result code or a skipped set, never a read outside the
// volume or a buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_reader.h"

class exfat_cluster_set_c;

// Consecutive clusters: [first, first + count).
struct exfat_run_s {
    uint32_t first = 0;
    uint32_t count = 0;
};

enum exfat_result : uint8_t {
    exfat_ok = 0,
    exfat_disk_error = 1,       // a sector could not be read
    exfat_not_ready = 3,        // the drive is not ready
    exfat_no_file_system = 13,  // no valid exFAT boot region (the reason says why)
};

// Directory entry types (the in-use bit 0x80 set); a deleted entry has it cleared.
enum : uint8_t {
    exfat_entry_end = 0x00,
    exfat_entry_bitmap = 0x81,
    exfat_entry_upcase = 0x82,
    exfat_entry_label = 0x83,
    exfat_entry_file = 0x85,
    exfat_entry_stream = 0xC0,
    exfat_entry_name = 0xC1,
    exfat_entry_in_use = 0x80,
};

enum : uint16_t { exfat_attribute_directory = 0x10 };
enum : uint8_t { exfat_flag_no_fat_chain = 0x02 };

constexpr uint32_t exfat_entry_size = 32;
constexpr uint64_t exfat_directory_limit = 256ull << 20;  // the largest directory the format allows
constexpr uint32_t exfat_end_of_chain = 0xFFFFFFFF;

struct exfat_volume_s {
    uint8_t drive = 0;
    uint32_t start_sector = 0;      // 512-byte device sector where the volume starts
    uint8_t sector_shift = 9;       // bytes per sector = 1 << sector_shift
    uint8_t cluster_shift = 0;      // sectors per cluster = 1 << cluster_shift
    uint64_t volume_length = 0;     // in sectors
    uint32_t fat_offset = 0;        // sector of the active FAT
    uint32_t fat_length = 0;        // sectors per FAT
    uint32_t heap_offset = 0;       // sector of cluster 2
    uint32_t cluster_count = 0;     // valid clusters are 2 .. cluster_count + 1
    uint32_t root_cluster = 0;
    uint8_t fat_count = 1;
    uint8_t active_fat = 0;
    bool from_backup = false;       // the main boot region was bad; the backup one was used
    uint64_t bitmap_length = 0;     // bytes; 0: no allocation bitmap found
    std::vector<exfat_run_s> bitmap_runs;
    std::vector<uint64_t> bitmap_run_starts;  // the bitmap byte where each run begins

    // One cached device sector each of the FAT and of the bitmap (0 = none).
    uint64_t fat_window_sector = 0;
    uint64_t bitmap_window_sector = 0;
    uint8_t fat_window[512] = {};
    uint8_t bitmap_window[512] = {};

    uint32_t cluster_bytes() const { return 1u << (sector_shift + cluster_shift); }
    // The volume's length in bytes; the largest value when it does not fit (mounting refuses that).
    uint64_t volume_bytes() const {
        return volume_length > (UINT64_MAX >> sector_shift) ? UINT64_MAX : volume_length << sector_shift;
    }
    bool valid_cluster(uint64_t cluster) const { return cluster >= 2 && cluster - 2 < cluster_count; }
    // Byte offset of a valid cluster from the start of the volume.
    uint64_t cluster_offset(uint32_t cluster) const {
        return (uint64_t{heap_offset} << sector_shift) + (uint64_t{cluster - 2} << (sector_shift + cluster_shift));
    }
    uint64_t heap_bytes() const { return uint64_t{cluster_count} << (sector_shift + cluster_shift); }
};

// Mounts the volume that starts at a device sector: the main boot region, or its backup when
// the main one is damaged. On failure reason says what was wrong.
uint8_t exfat_mount(unsigned drive, uint32_t start_sector, exfat_volume_s& volume, std::string& reason);

// Checks one boot region (its first twelve sectors, as read) and fills the layout fields of
// volume. False with a reason when the region is not a sound exFAT boot region.
bool exfat_parse_boot_region(platform::byte_reader region, exfat_volume_s& volume, std::string& reason);
// The boot checksum over the first eleven sectors of a region.
uint32_t exfat_boot_checksum(platform::byte_reader region, uint32_t sector_bytes);

// Reads whole 512-byte device sectors at a byte offset from the volume's start.
bool exfat_read(const exfat_volume_s& volume, uint64_t offset, void* destination, uint64_t length);

// The FAT entry of a cluster; exfat_end_of_chain also when the FAT cannot be read (the chain
// simply ends there).
uint32_t exfat_next_cluster(exfat_volume_s& volume, uint32_t cluster);
// 1 when the allocation bitmap marks the cluster in use, 0 when free, -1 when unknown.
int exfat_cluster_allocated(exfat_volume_s& volume, uint32_t cluster);

// The clusters that hold a stream. length: its bytes (0 with an unknown length: a chain read
// to its end, at most exfat_directory_limit). A chain that loops ends there, whatever its
// length. taken: clusters already given to another stream; a chain ends before the first of
// them (a cross-link), while consecutive clusters are listed as they are. How the clusters
// follow each other:
enum class exfat_layout_e {
    consecutive,  // first, first + 1, ... (no FAT chain, or a deleted file whose chain is gone)
    chain,        // along the FAT; a chain that ends early, leaves the volume or loops ends there
    recovered,    // a deleted stream: its FAT chain when that chain is still whole and its clusters
                  // are all free, else consecutive clusters
};
struct exfat_extent_s {
    std::vector<exfat_run_s> runs;
    uint64_t bytes = 0;     // what the runs hold, at most the stream's length
    bool complete = false;  // the runs hold the whole stream
};
exfat_extent_s exfat_stream_extent(exfat_volume_s& volume, uint32_t first_cluster, uint64_t length,
                                   exfat_layout_e layout, const exfat_cluster_set_c* taken = nullptr);

// One file or folder as its directory entry set describes it.
struct exfat_entry_set_s {
    uint32_t index = 0;        // entry index of the file entry within its directory
    uint8_t entries = 0;       // 1 + secondary count
    bool deleted = false;      // the in-use bits are cleared
    uint16_t attributes = 0;
    uint32_t create_time = 0;  // exFAT time stamps: date in the high half, time in the low half
    uint32_t modify_time = 0;
    uint8_t create_10ms = 0;
    uint8_t modify_10ms = 0;
    uint8_t create_utc = 0;    // bit 7: valid; bits 0-6: signed quarter hours
    uint8_t modify_utc = 0;
    uint8_t stream_flags = 0;
    uint32_t first_cluster = 0;
    uint64_t valid_length = 0;
    uint64_t data_length = 0;
    std::u16string name;
    bool checksum_as_found = false;  // the set checksum held over the entries as they are now
};

// Why a file entry did not give a set.
enum class exfat_set_fault_e {
    none,
    bad_count,      // secondary count below 2 or above 18, or the set runs past the directory
    no_stream,      // the first secondary is not a stream extension of the same state
    bad_name,       // name length 0, or too few file name entries for it
    bad_checksum,   // the set checksum holds neither as found nor with the in-use bits set
    bad_extent,     // first cluster or lengths impossible on this volume
};

// The set checksum of entries [0, count) of a span, with the in-use bit of every entry forced
// on when in_use_set.
uint16_t exfat_set_checksum(platform::byte_reader entries, size_t count, bool in_use_set);

// Decodes the set whose file entry is at entry `index` of a directory's bytes. A deleted set is
// taken when its checksum holds either as found or with the in-use bits set again: deleting
// clears those bits without recomputing the checksum, and a writer that recomputes leaves the
// other form.
exfat_set_fault_e exfat_read_entry_set(platform::byte_reader directory, uint32_t index, const exfat_volume_s& volume,
                                       exfat_entry_set_s& set);

// Reads a directory's clusters up to its first end-of-directory entry (or its end). Returns
// the bytes read, whole entries only.
std::vector<uint8_t> exfat_read_directory(exfat_volume_s& volume, const exfat_extent_s& extent);
