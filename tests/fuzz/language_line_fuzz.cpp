// Fuzz target for the language file's line grammar: the hand-written linear matcher must give
// exactly what the two regular expressions give in ECMAScript grammar (std::regex), for every
// line of up to 128 bytes. Any difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "skin/language_file.h"

namespace {

void differ(const char* what, const std::string& line) {
    std::fprintf(stderr, "%s differs for a line of %zu bytes:", what, line.size());
    for (unsigned char c : line) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 128) size = 128;
    const std::string line(reinterpret_cast<const char*>(data), size);
    static const std::regex header(R"(^\s*\[(.*)\]\s*$)", std::regex::ECMAScript);
    static const std::regex entry(R"re(^\s*([^;].*)\s*=\s*"(.+)"\s*$)re", std::regex::ECMAScript);

    std::smatch m;
    const bool is_header = std::regex_match(line, m, header);
    const auto h = language_file::match_header(line);
    if (is_header != h.has_value() || (h && m[1].str() != std::string(*h))) differ("header", line);

    const bool is_entry = std::regex_match(line, m, entry);
    const auto e = language_file::match_entry(line);
    if (is_entry != e.has_value()) differ("entry", line);
    if (e && (m[1].str() != std::string(e->key) || m[2].str() != std::string(e->value))) differ("entry split", line);
    return 0;
}
