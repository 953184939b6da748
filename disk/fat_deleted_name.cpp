#include "disk/fat_deleted_name.h"

#include <algorithm>
#include <cstring>

#include "disk/fat_long_name.h"

namespace fat_detail {
namespace {

constexpr size_t unit_offsets[long_name_entry_units] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Reads the entry's units: those before a 0 unit, after which only 0xFFFF padding may follow.
// false for an entry that cannot be part of a long name.
bool read_units(platform::byte_reader entry, char16_t (&units)[long_name_entry_units], uint8_t& length,
                bool& holds_end) {
    if (entry.u8(12) != 0 || entry.u16(26) != 0) return false;  // type and cluster are 0 in every part
    length = 0;
    holds_end = false;
    for (size_t offset : unit_offsets) {
        uint16_t unit = entry.u16(offset);
        if (holds_end) {
            if (unit != 0xFFFF) return false;
        } else if (unit == 0) {
            holds_end = true;
        } else if (unit == 0xFFFF) {
            return false;  // padding without the 0 in front of it
        } else {
            units[length++] = unit;
        }
    }
    return true;
}

// The first byte that, with bytes 1..10 of the entry, gives the checksum.
uint8_t first_byte_for(platform::byte_reader short_entry, uint8_t checksum) {
    uint8_t rest[11];
    for (size_t i = 0; i < 11; ++i) rest[i] = short_entry.u8(i);
    for (unsigned byte = 0; byte < 256; ++byte) {
        rest[0] = static_cast<uint8_t>(byte);
        if (short_name_checksum(platform::byte_reader(rest, sizeof rest)) == checksum) return static_cast<uint8_t>(byte);
    }
    return 0;  // unreachable: the checksum is a bijection of the first byte
}

char16_t ascii_upper(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

// A run whose first entry is full may have lost entries above it (the name's end). It is taken
// only when the name's extension agrees with the short name's, which an 8.3 alias keeps.
bool extension_agrees(const char16_t* name, size_t length, platform::byte_reader short_entry) {
    char16_t stored[3];
    size_t stored_length = 0;
    for (size_t i = 8; i < 11 && short_entry.u8(i) != ' '; ++i) stored[stored_length++] = short_entry.u8(i);
    const char16_t* dot = nullptr;
    for (size_t i = length; i-- > 1;)
        if (name[i] == u'.') {
            dot = name + i;
            break;
        }
    size_t extension_length = dot ? static_cast<size_t>(name + length - dot - 1) : 0;
    if (extension_length == 0 || stored_length == 0) return extension_length == 0 && stored_length == 0;
    for (size_t i = 0; i < std::min<size_t>(3, extension_length); ++i) {
        char16_t unit = ascii_upper(dot[1 + i]);
        if (unit >= 0x80) return true;  // aliased into the code page: not comparable here
        if (i >= stored_length || unit != stored[i]) return false;
    }
    return true;
}

}  // namespace

bool legal_first_short_name_byte(uint8_t byte) {
    if (byte == 0x05) return true;
    if (byte >= 0x80) return byte != 0xE5;  // a real 0xE5 is stored as 0x05
    if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", byte) != nullptr && byte != 0;
}

void take_deleted_long_name_entry(platform::byte_reader entry, uint16_t index, deleted_run_s& run) {
    char16_t units[long_name_entry_units];
    uint8_t length = 0;
    bool holds_end = false;
    if (!read_units(entry, units, length, holds_end)) {
        run.count = 0;
        return;
    }
    uint8_t checksum = entry.u8(13);
    // The name's end starts a name; a full part continues one with the same checksum.
    bool continues = run.count > 0 && !holds_end && checksum == run.checksum && length == long_name_entry_units &&
                     run.count < long_name_max_entries;
    if (!continues) {
        run.count = 0;
        run.checksum = checksum;
        run.holds_end = holds_end;
        run.first_index = index;
    }
    std::copy(units, units + length, run.units[run.count]);
    run.lengths[run.count] = length;
    ++run.count;
}

uint8_t rebuild_deleted_long_name(const deleted_run_s& run, platform::byte_reader short_entry,
                                  char16_t (&name)[fat_long_name_units]) {
    if (run.count == 0) return 0;
    // Every part but the name's end is full; the end may be empty only when the name ends
    // exactly at the part before it, which never happens (the 0 would sit there).
    for (unsigned i = 1; i < run.count; ++i)
        if (run.lengths[i] != long_name_entry_units) return 0;
    if (run.lengths[0] == 0) return 0;
    size_t length = 0;
    for (unsigned i = run.count; i-- > 0;) {
        if (length + run.lengths[i] > fat_long_name_units - 1) return 0;
        std::copy(run.units[i], run.units[i] + run.lengths[i], name + length);
        length += run.lengths[i];
    }
    name[length] = 0;
    if (!run.holds_end && !extension_agrees(name, length, short_entry)) return 0;
    uint8_t first = first_byte_for(short_entry, run.checksum);
    return legal_first_short_name_byte(first) ? first : 0;
}

}  // namespace fat_detail
