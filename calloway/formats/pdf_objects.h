#pragma once
// Reading a PDF's objects and cross references, just far enough to tell whether the file's
// objects stand where its cross references say, and whether one object's stream is whole.
#include <cstdint>
#include <optional>
#include <vector>

#include "calloway/format.h"

namespace calloway::pdf {

bool is_space(uint8_t c);
bool is_digit(uint8_t c);

// Reads "N G obj" at offset (after white space); the object number, or nothing.
std::optional<uint64_t> object_header(source_c& file, uint64_t offset);

// The number after "startxref" in the last bytes before the "%%EOF" at marker.
std::optional<uint64_t> start_of_cross_reference(source_c& file, uint64_t marker);

struct xref_entry_s {
    uint64_t number = 0;
    uint64_t offset = 0;
};

struct cross_references_s {
    std::vector<xref_entry_s> objects;  // in use and stored at an offset, sorted by offset
    bool readable = true;  // false: a stream written in a way not read here (no entries)
};

// The cross-reference section at offset: a classic table or a cross-reference stream.
// Nothing when it does not hold up (not there, cut short, its stream does not decode).
std::optional<cross_references_s> cross_references(source_c& file, uint64_t offset);

// How many of the objects, taken in order, stand at their offsets as "N G obj".
size_t objects_standing(source_c& file, const std::vector<xref_entry_s>& objects);
// The same from the back: the index from which all the rest stand.
size_t objects_standing_from(source_c& file, const std::vector<xref_entry_s>& objects);

// The object at offset is whole up to its "endobj": a stream's data runs its /Length up to
// "endstream", and a Flate stream decodes to its end with its checksum right. `budget` bounds
// the compressed bytes decoded; strong is set when a decoded stream proved the bytes.
bool object_whole(source_c& file, uint64_t offset, uint64_t& budget, bool& strong);

}  // namespace calloway::pdf
