#include "skin/language_file.h"

#include <algorithm>
#include <vector>

namespace language_file {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

size_t leading_blanks(std::string_view s) {
    size_t k = 0;
    while (k < s.size() && is_blank(s[k])) ++k;
    return k;
}

// One past the last byte that is not a blank (0 for a line of blanks).
size_t trimmed_end(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && is_blank(s[e - 1])) --e;
    return e;
}

bool has_line_end(std::string_view s) {
    return std::any_of(s.begin(), s.end(), is_line_end);
}

}  // namespace

std::optional<std::string_view> match_header(std::string_view s) {
    const size_t open = leading_blanks(s);
    const size_t end = trimmed_end(s);
    // The closing bracket is the last non-blank byte: only blanks may follow it.
    if (open >= s.size() || s[open] != '[' || end < open + 2 || s[end - 1] != ']') return std::nullopt;
    const std::string_view name = s.substr(open + 1, end - 1 - (open + 1));
    if (has_line_end(name)) return std::nullopt;
    return name;
}

std::optional<entry_s> match_entry(std::string_view s) {
    const size_t n = s.size();
    const size_t end = trimmed_end(s);
    if (end == 0 || s[end - 1] != '"') return std::nullopt;
    const size_t close = end - 1;  // the value's closing quote: only blanks may follow it

    // Every "=" that can begin the remainder  "=" blanks '"' value '"' blanks : its opening
    // quote, and the start of the run of blanks before it (the key must reach that run).
    struct split_s { size_t equals, blanks_start, open_quote; };
    std::vector<split_s> splits;
    size_t line_ends_before_close = 0;  // line ends in s[0, close)
    std::vector<size_t> line_ends_prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i) line_ends_prefix[i + 1] = line_ends_prefix[i] + (is_line_end(s[i]) ? 1 : 0);
    line_ends_before_close = line_ends_prefix[close];
    size_t run_start = 0;  // s[run_start, m) are blanks
    for (size_t m = 0; m < close; ++m) {
        if (s[m] == '=') {
            size_t q = m + 1;
            while (q < close && is_blank(s[q])) ++q;
            // A value of at least one byte, without line ends, between the quotes.
            if (q < close && s[q] == '"' && q + 1 < close &&
                line_ends_before_close == line_ends_prefix[q + 1])
                splits.push_back({m, run_start, q});
        }
        if (!is_blank(s[m])) run_start = m + 1;
    }
    if (splits.empty()) return std::nullopt;

    // next_line_end[i]: the first line end at or after i (n when none).
    std::vector<size_t> next_line_end(n + 1, n);
    for (size_t i = n; i-- > 0;) next_line_end[i] = is_line_end(s[i]) ? i : next_line_end[i + 1];

    // Leading blanks are given back one at a time, from the longest run down, until the key
    // can start; for each start the key is the longest possible, and with it the blanks before
    // the "=" are the longest possible: the last usable "=" whose blank run the key reaches.
    const size_t k = leading_blanks(s);
    for (size_t start = std::min(k, n - 1) + 1; start-- > 0;) {
        if (s[start] == ';') continue;
        const size_t key_limit = next_line_end[start + 1];  // the key's tail holds no line end
        // splits are in ascending order of equals and of blanks_start.
        auto it = std::upper_bound(splits.begin(), splits.end(), key_limit,
                                   [](size_t limit, const split_s& sp) { return limit < sp.blanks_start; });
        if (it == splits.begin()) continue;
        const split_s& sp = *(it - 1);
        if (sp.equals < start + 1) continue;
        const size_t key_end = std::min(sp.equals, key_limit);
        return entry_s{s.substr(start, key_end - start), s.substr(sp.open_quote + 1, close - sp.open_quote - 1)};
    }
    return std::nullopt;
}

}  // namespace language_file
