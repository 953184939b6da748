#pragma once
// The grammar of one line of the language file, matched by hand in linear time.
//
// A header is a line that as a whole has the form  blanks "[" name "]" blanks ; an entry one
// of the form  blanks key blanks "=" blanks '"' value '"' blanks , where the key does not begin
// with ";" and is the longest start that still leaves such a remainder, and the value runs to
// the last double quote of the line. "Blanks" are space, tab, line feed, vertical tab, form
// feed and carriage return; the name, the key (after its first byte) and the value hold no
// line feed or carriage return. This is exactly what the regular expressions
//   ^\s*\[(.*)\]\s*$   and   ^\s*([^;].*)\s*=\s*"(.+)"\s*$
// match in ECMAScript grammar, without their backtracking (cubic on long runs of blanks).
#include <optional>
#include <string_view>

namespace language_file {

// The byte limit of one line: a longer line is read in pieces of this many bytes.
inline constexpr size_t line_piece = 2047;

struct entry_s {
    std::string_view key;
    std::string_view value;  // escapes not yet replaced
};

// The name between the first "[" and the last "]" of a header line, or nothing.
std::optional<std::string_view> match_header(std::string_view line);
// Key and value of an entry line, or nothing.
std::optional<entry_s> match_entry(std::string_view line);

}  // namespace language_file
