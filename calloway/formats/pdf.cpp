// PDF: up to the last "%%EOF" that belongs to the file. Incremental updates and linearized
// files have several; one counts only while what follows it is more PDF (an object or a
// cross-reference section). The search ends at another PDF header at a sector boundary. The
// cross references the last one points to must hold, or the file is none.
#include <algorithm>
#include <optional>
#include <string_view>

#include "calloway/formats/registry.h"

namespace calloway {

using namespace std::literals;

namespace {

constexpr uint64_t sector = 512;
constexpr size_t continuation_reach = 256;
constexpr uint64_t xref_reach = 1024;             // "startxref" lies this close before "%%EOF"
constexpr uint64_t max_checked_objects = 200000;

bool is_space(uint8_t c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool header_matches(const platform::byte_reader& head) {
    return head.matches(0, "%PDF-") && is_digit(head.u8(5)) && head.u8(6) == '.' && is_digit(head.u8(7));
}

// The end of the "%%EOF" line at offset: the marker and its line end.
uint64_t end_of_marker_line(source_c& file, uint64_t offset) {
    uint64_t end = offset + 5;
    platform::byte_reader after = file.view(end, 2);
    if (after.has(0, 1) && after.u8(0) == '\r') {
        ++end;
        if (after.has(1, 1) && after.u8(1) == '\n') ++end;
    } else if (after.has(0, 1) && after.u8(0) == '\n') {
        ++end;
    }
    return end;
}

// True when the bytes at offset continue the file: "N G obj" or "xref" after white space.
bool more_pdf_follows(source_c& file, uint64_t offset) {
    platform::byte_reader bytes = file.view(offset, continuation_reach);
    size_t at = 0;
    while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    if (bytes.matches(at, "xref")) return true;
    for (int number = 0; number < 2; ++number) {
        size_t digits = at;
        while (at < bytes.size() && is_digit(bytes.u8(at))) ++at;
        if (at == digits || at >= bytes.size() || !is_space(bytes.u8(at))) return false;
        while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    }
    return bytes.matches(at, "obj");
}

// The first "%PDF-" at a sector boundary in [from, to), or to. Only the boundaries are
// looked at: the file's own bytes may mention the text anywhere.
uint64_t next_header(source_c& file, uint64_t from, uint64_t to) {
    uint64_t boundary = (from + sector - 1) / sector * sector;
    while (boundary < to) {
        platform::byte_reader bytes = file.view(boundary, MiB);
        if (bytes.size() == 0) return to;
        for (size_t at = 0; at < bytes.size() && boundary + at < to; at += sector)
            if (bytes.matches(at, "%PDF-")) return boundary + at;
        boundary += (bytes.size() + sector - 1) / sector * sector;
    }
    return to;
}

// The number after "startxref" in the last bytes before the marker at offset.
std::optional<uint64_t> start_of_cross_reference(source_c& file, uint64_t marker) {
    uint64_t from = marker > xref_reach ? marker - xref_reach : 0;
    std::optional<uint64_t> keyword;
    for (auto hit = file.find("startxref", from, marker); hit; hit = file.find("startxref", *hit + 1, marker))
        keyword = hit;
    if (!keyword) return std::nullopt;
    platform::byte_reader bytes = file.view(*keyword + 9, 32);
    size_t at = 0;
    while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    uint64_t value = 0;
    size_t digits = 0;
    for (; at < bytes.size() && is_digit(bytes.u8(at)) && digits < 15; ++at, ++digits) value = value * 10 + (bytes.u8(at) - '0');
    if (digits == 0 || value >= *keyword) return std::nullopt;
    return value;
}

// Reads "N G obj" at offset (after white space); the object number, or nothing.
std::optional<uint64_t> object_header(source_c& file, uint64_t offset) {
    platform::byte_reader bytes = file.view(offset, 48);
    size_t at = 0;
    while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    uint64_t numbers[2] = {};
    for (uint64_t& number : numbers) {
        size_t digits = at;
        while (at < bytes.size() && is_digit(bytes.u8(at)) && at - digits < 12) number = number * 10 + (bytes.u8(at++) - '0');
        if (at == digits || at >= bytes.size() || !is_space(bytes.u8(at))) return std::nullopt;
        while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    }
    if (!bytes.matches(at, "obj")) return std::nullopt;
    return numbers[0];
}

// A cross-reference table at offset: every object it lists in use must stand where it says.
bool table_holds(source_c& file, uint64_t offset) {
    uint64_t position = offset + 4;
    uint64_t checked = 0;
    for (;;) {
        platform::byte_reader line = file.view(position, 64);
        size_t at = 0;
        while (at < line.size() && is_space(line.u8(at))) ++at;
        if (line.matches(at, "trailer")) return true;
        uint64_t values[2] = {};
        for (uint64_t& value : values) {
            size_t digits = at;
            while (at < line.size() && is_digit(line.u8(at)) && at - digits < 12) value = value * 10 + (line.u8(at++) - '0');
            if (at == digits) return false;
            while (at < line.size() && (line.u8(at) == ' ' || line.u8(at) == '\t')) ++at;
        }
        while (at < line.size() && is_space(line.u8(at))) ++at;
        position += at;
        auto [first, count] = values;
        for (uint64_t i = 0; i < count; ++i, position += 20) {
            if (++checked > max_checked_objects) return true;
            platform::byte_reader entry = file.view(position, 20);
            if (!entry.has(0, 18)) return false;
            if (entry.u8(17) != 'n') continue;
            uint64_t object_offset = 0;
            for (size_t d = 0; d < 10; ++d) {
                if (!is_digit(entry.u8(d))) return false;
                object_offset = object_offset * 10 + (entry.u8(d) - '0');
            }
            if (object_offset == 0 && first + i == 0) continue;
            auto number = object_header(file, object_offset);
            if (!number || *number != first + i) return false;
        }
    }
}

// The cross references that the marker at offset points to hold: a table whose objects all
// stand where it says, or a cross-reference stream object. A file read across a gap, or run
// on into another file's end, points elsewhere.
bool cross_references_hold(source_c& file, uint64_t marker) {
    auto offset = start_of_cross_reference(file, marker);
    if (!offset) return false;
    platform::byte_reader bytes = file.view(*offset, 4);
    if (bytes.matches(0, "xref")) return table_holds(file, *offset);
    if (!object_header(file, *offset)) return false;
    return file.find("/XRef", *offset, std::min(*offset + KiB, marker)).has_value();
}

carve_result_s measure(source_c& file) {
    uint64_t end = 0;
    uint64_t last_marker = 0;
    uint64_t position = 8;
    for (;;) {
        auto marker = file.find("%%EOF", position, file.limit());
        if (!marker) break;
        if (next_header(file, position, *marker) != *marker) break;  // another file began first
        end = end_of_marker_line(file, *marker);
        last_marker = *marker;
        if (!more_pdf_follows(file, end)) break;
        position = end;
    }
    if (end == 0 || !cross_references_hold(file, last_marker)) return {};
    return {end, {}};
}

}  // namespace

const format_descriptor_s pdf_format = {
    .type = "pdf",
    .other_types = "",
    .first_bytes = "%"sv,
    .max_length = 512 * MiB,
    .header_matches = header_matches,
    .measure = measure,
};

}  // namespace calloway
