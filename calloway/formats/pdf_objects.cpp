/*
 * Parses PDF objects and cross-reference sections from a source_c, only far enough to check that
 * objects stand where the cross references place them and that one object's stream is complete.
 * cross_references looks for "xref" at the offset: if present it reads a classic table, otherwise
 * an XRef stream, inflating Flate data and undoing PNG row predictors. Either way the entries come
 * back sorted by offset. objects_standing and objects_standing_from check those entries for "N G
 * obj" headers from the front or the back. object_whole reads one object's dictionary and stream,
 * checks that /Length lands on "endstream" or that the Flate data ends with a good checksum, then
 * looks for "endobj". Its caller's budget limits compressed input across calls.
 */
#include "calloway/formats/pdf_objects.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "calloway/inflate_stream.h"

namespace calloway::pdf {

namespace {

constexpr uint64_t xref_reach = 1024;  // "startxref" lies this close before "%%EOF"
// Caps the entries read_table collects and the rows read_stream accepts. A table that reaches it
// returns the entries it has so far as a success.
constexpr uint64_t max_listed_objects = 200000;
// read_object sees only this many bytes from the header, so a dictionary or "stream" keyword past
// it is not found. object_whole also looks for "endobj" only within this many bytes after the
// object's data.
constexpr size_t max_dictionary = 16 * KiB;
// Also caps the raw bytes read from an unfiltered cross-reference stream.
constexpr size_t max_xref_stream = 32 * MiB;  // decoded

// An object's dictionary and where its stream's data begins, if it has one.
struct object_s {
    std::string dictionary;  // between the outer "<<" and ">>"; empty for other objects
    uint64_t body = 0;       // the first byte after "obj" and white space
    // Absolute offset of the first data byte after "stream" and its end-of-line; left empty when
    // "stream" does not follow the dictionary.
    std::optional<uint64_t> stream;
};

// Returns text.size() when only white space remains. is_space counts NUL as white space.
size_t skip_spaces(std::string_view text, size_t at) {
    while (at < text.size() && is_space(static_cast<uint8_t>(text[at]))) ++at;
    return at;
}

// The end of the dictionary that begins at text[at] ("<<"): the offset after its ">>".
std::optional<size_t> dictionary_end(std::string_view text, size_t at) {
    // Counts nested "<<". For "<< /A << /B 1 >> >>" depth goes 1, 2, 1, 0, and the offset after
    // the last ">>" is returned.
    int depth = 0;
    while (at + 1 < text.size()) {
        char c = text[at];
        if (c == '<' && text[at + 1] == '<') {
            ++depth, at += 2;
        } else if (c == '>' && text[at + 1] == '>') {
            at += 2;
            if (--depth == 0) return at;
        } else if (c == '<') {  // a hex string
            // A hex string is skipped whole, so that its closing '>' followed by another '>' is
            // not taken for ">>".
            size_t close = text.find('>', at);
            if (close == std::string_view::npos) return std::nullopt;
            at = close + 1;
        } else if (c == '(') {  // a literal string: nested parentheses, backslash escapes
            // The first '(' raises the count to 1 and the matching ')' breaks with at on it. A
            // backslash skips the next byte, so "\)" does not close the string.
            int parentheses = 0;
            for (; at < text.size(); ++at) {
                if (text[at] == '\\') ++at;
                else if (text[at] == '(') ++parentheses;
                else if (text[at] == ')' && --parentheses == 0) break;
            }
            // Steps past the ')'. In an unterminated string at ends past the text and the loop
            // below exits.
            ++at;
        } else {
            ++at;
        }
    }
    // The text ran out before the outer dictionary closed: it is unterminated or longer than the
    // view.
    return std::nullopt;
}

std::optional<object_s> read_object(source_c& file, uint64_t offset) {
    // object_header confirmed "N G obj", so the first "obj" found below is the header's keyword.
    if (!object_header(file, offset)) return std::nullopt;
    platform::byte_reader bytes = file.view(offset, max_dictionary);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t at = text.find("obj");
    if (at == std::string_view::npos) return std::nullopt;
    object_s object;
    at = skip_spaces(text, at + 3);
    object.body = offset + at;
    // An object whose body is not a dictionary is returned with an empty dictionary and no stream.
    if (text.substr(at, 2) != "<<") return object;
    auto end = dictionary_end(text, at);
    if (!end) return std::nullopt;
    // Drops the outer "<<" at the start and ">>" at the end, 4 bytes in all.
    object.dictionary.assign(text.substr(at + 2, *end - at - 4));
    at = skip_spaces(text, *end);
    if (text.substr(at, 6) == "stream") {
        at += 6;
        // After "stream" only CRLF or LF is accepted. A lone CR or any other byte rejects the
        // object.
        if (text.substr(at, 2) == "\r\n") at += 2;
        else if (text.substr(at, 1) == "\n") at += 1;
        else return std::nullopt;
        object.stream = offset + at;
    }
    return object;
}

bool is_delimiter(char c) {
    // Bytes that may end a name. find_key uses them to tell "/Length" from "/Length1".
    return is_space(static_cast<uint8_t>(c)) || c == '/' || c == '[' || c == '<' || c == '(' || c == ']' || c == '>';
}

// The offset in the dictionary just after the key's name ("/Length", not "/Length1").
std::optional<size_t> find_key(std::string_view dictionary, std::string_view key) {
    // For "/Length1 5 /Length 10" the first hit is followed by '1', which is not a delimiter, so
    // the search resumes one byte later and finds "/Length".
    for (size_t at = dictionary.find(key); at != std::string_view::npos; at = dictionary.find(key, at + 1)) {
        size_t after = at + key.size();
        // A key at the very end of the dictionary also counts as found.
        if (after >= dictionary.size() || is_delimiter(dictionary[after])) return after;
    }
    return std::nullopt;
}

// A non-negative integer at text[at] after white space; at moves past it.
std::optional<uint64_t> read_integer(std::string_view text, size_t& at) {
    // Reads at most 15 digits, so the value stays below 10^15 and cannot overflow. A sign or other
    // non-digit gives nothing, with at left after the white space.
    at = skip_spaces(text, at);
    size_t first = at;
    uint64_t value = 0;
    while (at < text.size() && is_digit(static_cast<uint8_t>(text[at])) && at - first < 15)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    if (at == first) return std::nullopt;
    return value;
}

// The key's value when it is a direct integer (not "N G R").
std::optional<uint64_t> integer_value(std::string_view dictionary, std::string_view key) {
    auto at = find_key(dictionary, key);
    if (!at) return std::nullopt;
    size_t position = *at;
    auto value = read_integer(dictionary, position);
    if (!value) return std::nullopt;
    size_t after = position;
    // "/Length 12 0 R" reads 12, then 0, then meets 'R', so it gives nothing. "/Length 12 /Filter"
    // fails the second read and gives 12.
    if (read_integer(dictionary, after) && skip_spaces(dictionary, after) < dictionary.size() &&
        dictionary[skip_spaces(dictionary, after)] == 'R')
        return std::nullopt;  // a reference
    return value;
}

// The integers of the key's array value, at most max_count of them.
std::vector<uint64_t> integer_array(std::string_view dictionary, std::string_view key, size_t max_count) {
    std::vector<uint64_t> values;
    auto at = find_key(dictionary, key);
    if (!at) return values;
    size_t position = skip_spaces(dictionary, *at);
    // Returns nothing unless the value opens with '['. For "/W [1 2 1]" the loop yields {1, 2, 1}
    // and stops at ']' without checking for it.
    if (position >= dictionary.size() || dictionary[position] != '[') return values;
    ++position;
    while (values.size() < max_count) {
        auto value = read_integer(dictionary, position);
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

enum class filter_e { none, flate, other };

filter_e stream_filter(std::string_view dictionary) {
    auto at = find_key(dictionary, "/Filter");
    if (!at) return filter_e::none;
    size_t position = skip_spaces(dictionary, *at);
    bool array = position < dictionary.size() && dictionary[position] == '[';
    if (array) position = skip_spaces(dictionary, position + 1);
    // Accepts "/FlateDecode" alone or as the only element of an array. Any other name is reported
    // as other.
    if (dictionary.substr(position, 12) != "/FlateDecode" || (position + 12 < dictionary.size() && !is_delimiter(dictionary[position + 12])))
        return filter_e::other;
    // For "[/FlateDecode /DCTDecode]" the next non-space byte is '/', not ']', so the result is
    // other. The min keeps the index inside the dictionary at its end.
    if (array && dictionary[std::min(skip_spaces(dictionary, position + 12), dictionary.size() - 1)] != ']') return filter_e::other;
    return filter_e::flate;
}

// Decodes the zlib stream in [from, to): true when it ends there with its checksum right. The
// decoded bytes go to out, up to out_limit of them, when asked for. budget counts input.
bool inflate_zlib(source_c& file, uint64_t from, uint64_t to, std::vector<uint8_t>* out, size_t out_limit, uint64_t& budget) {
    // The output limit is the room left, out_limit minus what out already holds, clamped at zero.
    // The caller's budget is passed by address, so input consumed here counts against later calls.
    inflater_c inflater({.framing = inflate_framing_e::zlib,
                         .output_chunk = 32 * KiB,
                         .output = out,
                         .output_limit = out ? out_limit - std::min(out_limit, out->size()) : 0,
                         .budget = &budget});
    uint64_t at = from;
    // Only a stream that reaches its end counts. A cut-short stream or a bad checksum gives false.
    return inflater.feed(file, from, to, at) == inflate_status_e::end;
}

// "endstream" after white space at offset.
bool end_of_stream_at(source_c& file, uint64_t offset) {
    // Up to four white-space bytes plus the 9-byte keyword fit in the 16 bytes viewed.
    platform::byte_reader bytes = file.view(offset, 16);
    size_t at = 0;
    while (at < 4 && at < bytes.size() && is_space(bytes.u8(at))) ++at;
    return bytes.matches(at, "endstream");
}

// Undoes the PNG row filters of a stream of rows of `columns` bytes, one byte per pixel.
bool undo_png_rows(std::vector<uint8_t>& data, size_t columns, std::vector<uint8_t>& rows_out) {
    // Each row starts with one filter-type byte. With columns 5 the stride is 6, and 12 input
    // bytes give 2 rows of 5.
    size_t stride = columns + 1;
    // A partial row rejects the whole stream.
    if (data.size() % stride != 0) return false;
    size_t rows = data.size() / stride;
    rows_out.assign(rows * columns, 0);
    for (size_t row = 0; row < rows; ++row) {
        uint8_t filter = data[row * stride];
        const uint8_t* in = &data[row * stride + 1];
        uint8_t* line = &rows_out[row * columns];
        const uint8_t* above = row ? &rows_out[(row - 1) * columns] : nullptr;
        for (size_t i = 0; i < columns; ++i) {
            // a is the left byte, b the byte above and c the upper-left byte, each 0 outside the
            // image, as PNG specifies.
            int a = i ? line[i - 1] : 0, b = above ? above[i] : 0, c = (above && i) ? above[i - 1] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    // Paeth predictor: on ties a is preferred, then b, then c.
                    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                // Filter types above 4 reject the stream.
                default: return false;
            }
            // The uint8_t cast wraps modulo 256, as PNG's reconstruction requires.
            line[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    return true;
}

// A classic table: "xref", then sections "first count" of 20-byte lines, up to "trailer".
std::optional<cross_references_s> read_table(source_c& file, uint64_t offset) {
    cross_references_s result;
    // Skips the "xref" keyword that cross_references already matched.
    uint64_t position = offset + 4;
    for (;;) {
        platform::byte_reader line = file.view(position, 64);
        size_t at = 0;
        while (at < line.size() && is_space(line.u8(at))) ++at;
        // "trailer" ends the table, and the entries gathered so far are the result.
        if (line.matches(at, "trailer")) return result;
        uint64_t values[2] = {};
        for (uint64_t& value : values) {
            size_t digits = at;
            while (at < line.size() && is_digit(line.u8(at)) && at - digits < 12) value = value * 10 + (line.u8(at++) - '0');
            if (at == digits) return std::nullopt;
            while (at < line.size() && (line.u8(at) == ' ' || line.u8(at) == '\t')) ++at;
        }
        while (at < line.size() && is_space(line.u8(at))) ++at;
        // Skipping the end-of-line leaves position on the first 20-byte entry.
        position += at;
        auto [first, count] = values;
        // An entry is a 10-digit offset, a space, a 5-digit generation, a space, the type letter
        // at byte 17 and a two-byte end-of-line. Skipped entries still advance position by 20.
        for (uint64_t i = 0; i < count; ++i, position += 20) {
            if (result.objects.size() >= max_listed_objects) return result;
            platform::byte_reader entry = file.view(position, 20);
            // Bytes 0 through 17 must exist; a cut-short table gives nothing.
            if (!entry.has(0, 18)) return std::nullopt;
            // Only in-use ('n') entries are listed; free entries and any other letter are passed
            // over.
            if (entry.u8(17) != 'n') continue;
            uint64_t object_offset = 0;
            for (size_t d = 0; d < 10; ++d) {
                if (!is_digit(entry.u8(d))) return std::nullopt;
                object_offset = object_offset * 10 + (entry.u8(d) - '0');
            }
            // An in-use entry for object 0 at offset 0 is not listed.
            if (object_offset == 0 && first + i == 0) continue;
            result.objects.push_back({first + i, object_offset});
        }
    }
}

// A cross-reference stream: rows of /W-wide fields, Flate and PNG-predicted as writers do.
std::optional<cross_references_s> read_stream(source_c& file, uint64_t offset) {
    auto object = read_object(file, offset);
    if (!object || !object->stream) return std::nullopt;
    std::string_view dictionary = object->dictionary;
    auto type = find_key(dictionary, "/Type");
    // An object whose /Type is not /XRef is not a cross-reference section, so it gives nothing
    // rather than unread.
    if (!type || dictionary.substr(skip_spaces(dictionary, *type), 5) != "/XRef") return std::nullopt;
    // Returned when the section is present but written in a way not decoded here: no entries and
    // readable false.
    cross_references_s unread{{}, false};
    std::vector<uint64_t> widths = integer_array(dictionary, "/W", 4);
    auto size = integer_value(dictionary, "/Size");
    auto length = integer_value(dictionary, "/Length");
    filter_e filter = stream_filter(dictionary);
    uint64_t predictor = integer_value(dictionary, "/Predictor").value_or(1);
    uint64_t columns = integer_value(dictionary, "/Columns").value_or(1);
    // /Size and /Length must be direct integers. A referenced length, a missing /W triple or a
    // non-Flate filter makes the section unread.
    if (widths.size() != 3 || !size || !length || filter == filter_e::other) return unread;
    // These width limits keep every field readable into a uint64_t.
    if (widths[0] > 4 || widths[1] > 8 || widths[2] > 8) return unread;
    size_t row = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
    std::vector<uint64_t> index = integer_array(dictionary, "/Index", 2 * 1024);
    // Without /Index the section covers objects 0 to Size - 1.
    if (index.empty()) index = {0, *size};
    if (index.size() % 2 != 0 || row == 0) return unread;
    uint64_t rows = 0;
    // For /Index [0 10 20 5] there are 15 rows. Each count is clamped first, so the sum cannot
    // overflow.
    for (size_t i = 1; i < index.size(); i += 2) rows += std::min<uint64_t>(index[i], max_listed_objects);
    bool png_rows = predictor >= 10;
    // Predictor 1 means no prediction. Values of 10 and up are PNG predictors, whose /Columns must
    // equal the row width. Any other predictor makes the section unread.
    if ((predictor != 1 && !png_rows) || (png_rows && columns != row) || rows > max_listed_objects) return unread;
    // A /Length that does not land on "endstream" means the section does not hold up, so the
    // result is nothing, not unread.
    if (!end_of_stream_at(file, *object->stream + *length)) return std::nullopt;
    // With /W [1 2 1], 15 rows and PNG rows, this is 15 × (4 + 1) = 75 bytes.
    size_t wanted = static_cast<size_t>(rows) * (row + (png_rows ? 1 : 0));
    if (wanted > max_xref_stream) return unread;
    std::vector<uint8_t> data;
    if (filter == filter_e::flate) {
        // Limits inflation to the stream's own compressed bytes.
        uint64_t budget = *length;
        if (!inflate_zlib(file, *object->stream, *object->stream + *length, &data, max_xref_stream, budget)) return std::nullopt;
    } else {
        data.resize(static_cast<size_t>(std::min<uint64_t>(*length, max_xref_stream)));
        if (!file.read(*object->stream, data.data(), data.size())) return std::nullopt;
    }
    // Too little data means the section does not hold up. Any bytes beyond the rows are dropped.
    if (data.size() < wanted) return std::nullopt;
    data.resize(wanted);
    if (png_rows) {
        std::vector<uint8_t> plain;
        if (!undo_png_rows(data, row, plain)) return std::nullopt;
        data.swap(plain);
    }
    platform::byte_reader fields(data.data(), data.size());
    cross_references_s result;
    size_t at = 0;
    for (size_t i = 0; i + 1 < index.size(); i += 2) {
        // Counts here are not clamped, but at + row <= data.size() stops reading at the end of the
        // data.
        for (uint64_t n = 0; n < index[i + 1] && at + row <= data.size(); ++n, at += row) {
            // A zero-width type field defaults to type 1.
            uint64_t kind = widths[0] ? fields.be(at, widths[0]) : 1;
            uint64_t where = fields.be(at + widths[0], widths[1]);
            // Only type 1 rows are listed: objects stored uncompressed at a file offset. Types 0
            // and 2 and object 0 at offset 0 are skipped.
            if (kind == 1 && !(where == 0 && index[i] + n == 0)) result.objects.push_back({index[i] + n, where});
        }
    }
    return result;
}

}  // namespace

bool is_space(uint8_t c) {
    // PDF white space, NUL included.
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

std::optional<uint64_t> object_header(source_c& file, uint64_t offset) {
    // For "  12 0 obj" the result is 12; the generation number is read and discarded.
    platform::byte_reader bytes = file.view(offset, 48);
    size_t at = 0;
    while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    uint64_t numbers[2] = {};
    for (uint64_t& number : numbers) {
        size_t digits = at;
        while (at < bytes.size() && is_digit(bytes.u8(at)) && at - digits < 12) number = number * 10 + (bytes.u8(at++) - '0');
        // Each number must be followed by white space, so "12 0obj" fails.
        if (at == digits || at >= bytes.size() || !is_space(bytes.u8(at))) return std::nullopt;
        while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    }
    if (!bytes.matches(at, "obj")) return std::nullopt;
    return numbers[0];
}

std::optional<uint64_t> start_of_cross_reference(source_c& file, uint64_t marker) {
    uint64_t from = marker > xref_reach ? marker - xref_reach : 0;
    std::optional<uint64_t> keyword;
    // Keeps the last "startxref" in the window before the marker. The window starts at 0 when the
    // marker lies within 1024 bytes of the start.
    for (auto hit = file.find("startxref", from, marker); hit; hit = file.find("startxref", *hit + 1, marker))
        keyword = hit;
    if (!keyword) return std::nullopt;
    // 9 is the length of "startxref".
    platform::byte_reader bytes = file.view(*keyword + 9, 32);
    size_t at = 0;
    while (at < bytes.size() && is_space(bytes.u8(at))) ++at;
    uint64_t value = 0;
    size_t digits = 0;
    for (; at < bytes.size() && is_digit(bytes.u8(at)) && digits < 15; ++at, ++digits) value = value * 10 + (bytes.u8(at) - '0');
    // The section must lie before its own "startxref" keyword, so a value at or past the keyword
    // is rejected.
    if (digits == 0 || value >= *keyword) return std::nullopt;
    return value;
}

std::optional<cross_references_s> cross_references(source_c& file, uint64_t offset) {
    std::optional<cross_references_s> result;
    // Anything other than "xref" at the offset is tried as a cross-reference stream.
    if (file.view(offset, 4).matches(0, "xref")) result = read_table(file, offset);
    else result = read_stream(file, offset);
    if (result)
        std::sort(result->objects.begin(), result->objects.end(),
                  [](const xref_entry_s& a, const xref_entry_s& b) { return a.offset < b.offset; });
    return result;
}

size_t objects_standing(source_c& file, const std::vector<xref_entry_s>& objects) {
    size_t count = 0;
    while (count < objects.size() && object_header(file, objects[count].offset) == objects[count].number) ++count;
    return count;
}

size_t objects_standing_from(source_c& file, const std::vector<xref_entry_s>& objects) {
    size_t from = objects.size();
    while (from > 0 && object_header(file, objects[from - 1].offset) == objects[from - 1].number) --from;
    return from;
}

bool object_whole(source_c& file, uint64_t offset, uint64_t& budget, bool& strong) {
    // Cleared first, so only a completed Flate decode leaves it set.
    strong = false;
    auto object = read_object(file, offset);
    if (!object) return false;
    uint64_t after = object->body;
    if (object->stream) {
        filter_e filter = stream_filter(object->dictionary);
        auto length = integer_value(object->dictionary, "/Length");
        if (filter == filter_e::flate) {
            // A reference for the length: the stream's own end tells where it stops.
            uint64_t to = length ? *object->stream + *length : std::min(file.limit(), *object->stream + budget);
            if (!inflate_zlib(file, *object->stream, to, nullptr, 0, budget)) return false;
            strong = true;
            // With a referenced length there is no offset for "endstream", so the checksum alone
            // decides and "endobj" is not looked for.
            if (!length) return true;
        }
        // Streams that are not Flate need a direct /Length that lands on "endstream". Flate
        // streams with a direct length are checked here too.
        if (!length || !end_of_stream_at(file, *object->stream + *length)) return false;
        after = *object->stream + *length;
    }
    // "endobj" must appear within max_dictionary bytes after the stream's data, or after the body
    // when there is no stream.
    return file.find("endobj", after, after + max_dictionary).has_value();
}

}  // namespace calloway::pdf
