/*
 * Builds the carvers for one scan and tries them at a position. The constructor keeps each format
 * with at least one type still on and adds a carver per custom signature, in that order. It then
 * files pointers to them into 256 buckets keyed by the first byte; a carver with no first bytes
 * goes into every bucket. carvers_ is not changed after construction, so those pointers stay
 * valid. match runs headers_matching, which tests the headers in the bucket of the position's
 * first byte, and then measure, which takes the first candidate whose structure holds up.
 */
#include "calloway/carver_set.h"

#include <algorithm>

namespace calloway {

namespace {

// The strings are copied, so the carver owns its type and first bytes.
carver_s builtin_carver(const format_descriptor_s& format) {
    carver_s carver;
    carver.type = std::string(format.type);
    carver.first_bytes = std::string(format.first_bytes);
    carver.max_length = format.max_length;
    carver.header_matches = format.header_matches;
    carver.measure = format.measure;
    return carver;
}

}  // namespace

carver_set_c::carver_set_c(std::span<const format_descriptor_s> formats, const carve_config_s& config)
    : turned_off_(config.turned_off) {
    for (const format_descriptor_s& format : formats)
        if (any_type_on(format)) carvers_.push_back(builtin_carver(format));
    for (const custom_signature_s& signature : config.custom) carvers_.push_back(custom_carver(signature));
    for (const carver_s& carver : carvers_) {
        // A carver with no first bytes is tried at every position, whatever byte is there.
        if (carver.first_bytes.empty()) {
            for (auto& bucket : buckets_) bucket.push_back(&carver);
        } else {
            for (char first : carver.first_bytes) buckets_[static_cast<uint8_t>(first)].push_back(&carver);
        }
    }
}

bool carver_set_c::any_type_on(const format_descriptor_s& format) const {
    // Example: type "zip" turned off with other_types "docx xlsx" and docx on keeps the format.
    if (!turned_off_.count(std::string(format.type))) return true;
    std::string_view rest = format.other_types;
    while (!rest.empty()) {
        size_t space = rest.find(' ');
        std::string_view name = rest.substr(0, space);
        if (!name.empty() && !turned_off_.count(std::string(name))) return true;
        // Splits on single spaces; an empty name from doubled spaces is skipped by the check
        // above.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

std::optional<found_file_s> carver_set_c::match(const platform::byte_reader& head, volume_reader_c& volume,
                                                uint64_t position) const {
    std::vector<const carver_s*> candidates;
    headers_matching(head, position, volume.size(), candidates);
    return measure(candidates, volume, position);
}

void carver_set_c::headers_matching(const platform::byte_reader& head, uint64_t position, uint64_t volume_size,
                                    std::vector<const carver_s*>& candidates) const {
    candidates.clear();
    // An empty head or a position at or past the volume's end yields no candidates.
    if (head.size() == 0 || position >= volume_size) return;
    for (const carver_s* carver : buckets_[head.u8(0)])
        if (carver->header_matches(head)) candidates.push_back(carver);
}

std::optional<found_file_s> carver_set_c::measure(std::span<const carver_s* const> candidates,
                                                  volume_reader_c& volume, uint64_t position) const {
    for (const carver_s* carver : candidates) {
        // Example: max_length 1 GiB at 9.5 GiB on a 10 GiB volume gives a 0.5 GiB limit.
        source_c file(volume, position, std::min(carver->max_length, volume.size() - position));
        carve_result_s result = carver->measure(file);
        // A rejected candidate does not end the search; the next one is tried.
        if (result.length == 0 || result.length > file.limit()) continue;
        std::string_view type = result.type.empty() ? std::string_view(carver->type) : result.type;
        // A format can survive construction through one of its other types, so the specific type
        // it reports is checked again here.
        if (turned_off_.count(std::string(type))) continue;
        // A gap is accepted only when it starts strictly inside the file, after its first byte and
        // before its end.
        if (result.gap_length && (result.gap_at == 0 || result.gap_at >= result.length)) continue;
        return found_file_s{result.length, type, result.gap_at, result.gap_length, result.may_cross_gap};
    }
    return std::nullopt;
}

}  // namespace calloway
