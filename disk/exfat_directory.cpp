// Directory entry sets: a file entry, its stream extension and its file name entries, checked
// against the set checksum and against the volume.
#include <algorithm>

#include "disk/exfat_reader.h"

namespace {

// Clears the in-use bit, so a type can be compared in its deleted form.
constexpr uint8_t type_mask = 0x7F;
constexpr uint32_t name_units_per_entry = 15;

// A deleted set's secondaries have their in-use bit cleared too: a stream extension then reads
// 0x40, not 0xC0.
uint8_t with_state(uint8_t type, bool deleted) {
    return deleted ? static_cast<uint8_t>(type & type_mask) : type;
}

}  // namespace

// Rotates the sum right by one bit and adds each byte, over count whole entries or the span's end
// if that comes first.
uint16_t exfat_set_checksum(platform::byte_reader entries, size_t count, bool in_use_set) {
    uint16_t checksum = 0;
    const size_t length = std::min(entries.size(), count * exfat_entry_size);
    for (size_t i = 0; i < length; ++i) {
        if (i == 2 || i == 3) continue;  // the checksum itself
        uint8_t byte = entries.u8(i);
        // Sets the in-use bit in each entry's type byte again, so the sum is the one from before
        // the deletion.
        if (in_use_set && i % exfat_entry_size == 0) byte |= exfat_entry_in_use;
        checksum = static_cast<uint16_t>(((checksum & 1) ? 0x8000 : 0) + (checksum >> 1) + byte);
    }
    return checksum;
}

namespace {

exfat_set_fault_e check_extent(const exfat_entry_set_s& set, const exfat_volume_s& volume) {
    // valid_length never exceeds data_length, and no stream is larger than the whole cluster heap.
    if (set.valid_length > set.data_length || set.data_length > volume.heap_bytes()) return exfat_set_fault_e::bad_extent;
    if ((set.attributes & exfat_attribute_directory) && set.data_length > exfat_directory_limit)
        return exfat_set_fault_e::bad_extent;
    // An empty stream may have no cluster at all (0).
    if (set.data_length == 0) {
        bool ok = set.first_cluster == 0 || volume.valid_cluster(set.first_cluster);
        return ok ? exfat_set_fault_e::none : exfat_set_fault_e::bad_extent;
    }
    if (!volume.valid_cluster(set.first_cluster)) return exfat_set_fault_e::bad_extent;
    if (set.stream_flags & exfat_flag_no_fat_chain) {
        const uint64_t clusters = (set.data_length + volume.cluster_bytes() - 1) / volume.cluster_bytes();
        // A stream without a chain must fit in consecutive clusters. With 4096-byte clusters,
        // 10000 bytes need 3, so first_cluster - 2 + 3 must not exceed cluster_count.
        if (uint64_t{set.first_cluster} - 2 + clusters > volume.cluster_count) return exfat_set_fault_e::bad_extent;
    }
    return exfat_set_fault_e::none;
}

}  // namespace

exfat_set_fault_e exfat_read_entry_set(platform::byte_reader directory, uint32_t index, const exfat_volume_s& volume,
                                       exfat_entry_set_s& set) {
    const size_t at = size_t{index} * exfat_entry_size;
    const uint8_t type = directory.u8(at);
    const bool deleted = !(type & exfat_entry_in_use);
    const uint8_t secondaries = directory.u8(at + 1);
    // At least a stream extension and one name entry. At most 18 secondaries: the stream plus 17
    // name entries, which hold 255 units.
    if (secondaries < 2 || secondaries > 18) return exfat_set_fault_e::bad_count;
    const size_t entries = size_t{secondaries} + 1;
    platform::byte_reader bytes = directory.sub(at, entries * exfat_entry_size);
    // An empty span means the set runs past the directory's bytes.
    if (bytes.size() == 0) return exfat_set_fault_e::bad_count;

    const size_t stream = exfat_entry_size;
    if (bytes.u8(stream) != with_state(exfat_entry_stream, deleted)) return exfat_set_fault_e::no_stream;
    const uint8_t name_length = bytes.u8(stream + 3);
    // Rounds up: a 20-unit name needs 2 name entries.
    const size_t name_entries = (name_length + name_units_per_entry - 1) / name_units_per_entry;
    // One secondary is the stream extension, so names may use at most secondaries - 1 entries.
    if (name_length == 0 || name_entries > secondaries - 1u) return exfat_set_fault_e::bad_name;
    for (size_t k = 0; k < name_entries; ++k)
        if (bytes.u8((2 + k) * exfat_entry_size) != with_state(exfat_entry_name, deleted))
            return exfat_set_fault_e::bad_name;

    const uint16_t stored = bytes.u16(2);
    const bool as_found = exfat_set_checksum(bytes, entries, false) == stored;
    if (!as_found && !(deleted && exfat_set_checksum(bytes, entries, true) == stored))
        return exfat_set_fault_e::bad_checksum;

    // The set is cleared only once the structure and checksum have been checked.
    set = exfat_entry_set_s{};
    set.index = index;
    set.entries = static_cast<uint8_t>(entries);
    set.deleted = deleted;
    set.checksum_as_found = as_found;
    set.attributes = bytes.u16(4);
    set.create_time = bytes.u32(8);
    set.modify_time = bytes.u32(12);
    set.create_10ms = bytes.u8(20);
    set.modify_10ms = bytes.u8(21);
    set.create_utc = bytes.u8(22);
    set.modify_utc = bytes.u8(23);
    set.stream_flags = bytes.u8(stream + 1);
    set.valid_length = bytes.u64(stream + 8);
    set.first_cluster = bytes.u32(stream + 20);
    set.data_length = bytes.u64(stream + 24);
    if (exfat_set_fault_e fault = check_extent(set, volume); fault != exfat_set_fault_e::none) return fault;
    set.name.reserve(name_length);
    for (size_t unit = 0; unit < name_length; ++unit) {
        const size_t entry = 2 + unit / name_units_per_entry;
        // Each name entry holds 15 UTF-16 units from its byte 2. Unit 17 is in entry 3, at byte
        // 3*32 + 2 + 4 = 102.
        set.name.push_back(static_cast<char16_t>(bytes.u16(entry * exfat_entry_size + 2 + 2 * (unit % name_units_per_entry))));
    }
    return exfat_set_fault_e::none;
}

std::vector<uint8_t> exfat_read_directory(exfat_volume_s& volume, const exfat_extent_s& extent) {
    std::vector<uint8_t> bytes;
    // Rounded down to whole 32-byte entries.
    const uint64_t limit = std::min<uint64_t>(extent.bytes, exfat_directory_limit) / exfat_entry_size * exfat_entry_size;
    const uint32_t cluster_bytes = volume.cluster_bytes();
    for (const exfat_run_s& run : extent.runs) {
        for (uint32_t i = 0; i < run.count && bytes.size() < limit; ++i) {
            const size_t at = bytes.size();
            bytes.resize(at + cluster_bytes);
            // A failed read drops that cluster's partial bytes and returns what came before it.
            if (!exfat_read(volume, volume.cluster_offset(run.first + i), bytes.data() + at, cluster_bytes)) {
                bytes.resize(at);
                return bytes;
            }
            // Nothing was ever written after the end-of-directory entry.
            for (size_t entry = at; entry < bytes.size() && entry < limit; entry += exfat_entry_size) {
                if (bytes[entry] == exfat_entry_end) {
                    bytes.resize(entry);
                    return bytes;
                }
            }
        }
    }
    // The last cluster may run past the limit, so the result is cut back to it.
    bytes.resize(std::min<uint64_t>(bytes.size(), limit));
    return bytes;
}
