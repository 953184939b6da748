// ELF: the file ends after the furthest of its program header table, section header table and
// the contents those tables point at (sections that take no file space left out).
#include <algorithm>
#include <string_view>

#include "calloway/formats/registry.h"

namespace calloway {

using namespace std::literals;

namespace {

// Section type whose sections take no file space, so their offset and size are not counted toward
// the end.
constexpr uint32_t section_no_bits = 8;

// Accepts a class byte of 1 or 2 (32- or 64-bit), a byte-order byte of 1 or 2 (little or big
// endian), version 1, an object type from 1 to 4, and a header-size field that equals that class's
// header size.
bool header_matches(const platform::byte_reader& head) {
    if (!head.matches(0, "\x7F" "ELF")) return false;
    uint8_t word = head.u8(4), order = head.u8(5);
    if ((word != 1 && word != 2) || (order != 1 && order != 2) || head.u8(6) != 1) return false;
    uint16_t type = order == 1 ? head.u16(16) : head.be16(16);
    // The header-size field sits at 40 in 32-bit files and at 52 in 64-bit ones. For example, a
    // 64-bit little-endian file reads the 16-bit value at 52, which must be 64.
    uint16_t header_size = order == 1 ? head.u16(word == 1 ? 40 : 52) : head.be16(word == 1 ? 40 : 52);
    return type >= 1 && type <= 4 && header_size == (word == 1 ? 52 : 64);
}

class elf_reader_c {
public:
    elf_reader_c(source_c& file, bool wide, bool big_endian) : file_(file), wide_(wide), big_endian_(big_endian) {}

    uint64_t field(const platform::byte_reader& bytes, size_t offset, size_t width) const {
        return big_endian_ ? bytes.be(offset, width) : bytes.le(offset, width);
    }
    // A word-sized field: 4 bytes in 32-bit files, 8 in 64-bit ones.
    uint64_t word(const platform::byte_reader& bytes, size_t offset) const { return field(bytes, offset, wide_ ? 8 : 4); }
    bool wide() const { return wide_; }

    // Writing the check as length > limit - offset keeps offset + length from overflowing. A span
    // that does not fit returns false and leaves end_ as it was.
    bool cover(uint64_t offset, uint64_t length) {
        if (offset > file_.limit() || length > file_.limit() - offset) return false;
        end_ = std::max(end_, offset + length);
        return true;
    }
    uint64_t end() const { return end_; }
    source_c& file() { return file_; }

private:
    source_c& file_;
    bool wide_;
    bool big_endian_;
    // The furthest byte covered so far. It only grows, and it becomes the measured length.
    uint64_t end_ = 0;
};

// Covers the table and what each entry's offset and size point at.
bool cover_table(elf_reader_c& elf, uint64_t offset, uint64_t count, uint64_t entry_size, bool sections) {
    if (count == 0) return true;
    // An entry smaller than its standard size would put the fields read below outside it. The
    // table product cannot overflow: count is at most 2^24 and entry_size is a 16-bit value.
    if (entry_size < (sections ? (elf.wide() ? 64u : 40u) : (elf.wide() ? 56u : 32u)) || !elf.cover(offset, count * entry_size))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        platform::byte_reader entry = elf.file().view(offset + i * entry_size, entry_size);
        if (!entry.has(0, entry_size)) return false;
        uint64_t start, size;
        if (sections) {
            // Section type is the 32-bit field at offset 4 in both classes.
            if (elf.field(entry, 4, 4) == section_no_bits) continue;
            // The section offset and size are at 16 and 20 in 32-bit entries, and at 24 and 32 in
            // 64-bit ones.
            start = elf.wide() ? elf.word(entry, 24) : elf.word(entry, 16);
            size = elf.wide() ? elf.word(entry, 32) : elf.word(entry, 20);
        } else {
            // The segment's file offset and file size are at 4 and 16 in 32-bit entries, and at 8
            // and 32 in 64-bit ones.
            start = elf.wide() ? elf.word(entry, 8) : elf.word(entry, 4);
            size = elf.wide() ? elf.word(entry, 32) : elf.word(entry, 16);
        }
        // A zero-size entry adds nothing, even when its offset lies past the file.
        if (size && !elf.cover(start, size)) return false;
    }
    return true;
}

carve_result_s measure(source_c& file) {
    platform::byte_reader head = file.view(0, 64);
    if (!head.has(0, 52)) return {};
    // A class byte of 2 means 64-bit and an order byte of 2 means big endian. Any other value is
    // read as 32-bit or little endian.
    elf_reader_c elf(file, head.u8(4) == 2, head.u8(5) == 2);
    size_t header_size = elf.wide() ? 64 : 52;
    if (!head.has(0, header_size)) return {};
    uint64_t program_offset = elf.wide() ? elf.word(head, 32) : elf.word(head, 28);
    uint64_t section_offset = elf.wide() ? elf.word(head, 40) : elf.word(head, 32);
    // The entry sizes and counts are four 16-bit fields, in the order program size, program count,
    // section size, section count.
    size_t counts = elf.wide() ? 54 : 42;
    uint64_t program_entry = elf.field(head, counts, 2), program_count = elf.field(head, counts + 2, 2);
    uint64_t section_entry = elf.field(head, counts + 4, 2), section_count = elf.field(head, counts + 6, 2);
    if (section_count == 0 && section_offset != 0) {  // more sections than fit: the count is in section 0
        platform::byte_reader first = file.view(section_offset, elf.wide() ? 64 : 40);
        if (!first.has(0, elf.wide() ? 64 : 40)) return {};
        section_count = elf.wide() ? elf.word(first, 32) : elf.word(first, 20);
        // The 2^24 cap bounds how many entries cover_table walks.
        if (section_count > (1u << 24)) return {};
    }
    // The header is covered first, so the length is never below its size. Any table or entry that
    // reaches past the file rejects the whole file.
    if (!elf.cover(0, header_size) || !cover_table(elf, program_offset, program_count, program_entry, false) ||
        !cover_table(elf, section_offset, section_count, section_entry, true))
        return {};
    return {.length = elf.end(), .type = {}, .may_cross_gap = true};
}

}  // namespace

const format_descriptor_s elf_format = {
    .type = "elf",
    .other_types = "",
    .first_bytes = "\x7F"sv,
    .max_length = 4 * GiB,
    .header_matches = header_matches,
    .measure = measure,
};

}  // namespace calloway
