#include "calloway/formats/pdf_rejoin.h"

#include <algorithm>

#include "calloway/formats/pdf_objects.h"
#include "calloway/rejoin.h"

namespace calloway::pdf {

namespace {

constexpr int max_markers = 8;               // end markers tried as the second piece's end
constexpr uint64_t marker_reach = 24 * MiB;  // how far from the start they are looked for
constexpr uint64_t decode_budget = 32 * MiB; // compressed bytes decoded per file to prove a joint
constexpr uint64_t header_reach = 48;        // an object header's bytes past its offset
constexpr size_t max_places = 8;             // places read as cross references per end marker

// The joint at which the first piece ends, the second lying gap bytes on; the cross
// references (read from the second piece) list the objects.
carve_result_s joint_for(source_c& file, uint64_t gap, uint64_t xref, const std::vector<xref_entry_s>& objects) {
    size_t standing = objects_standing(file, objects);  // in the first piece
    source_c second = file.with_gap(0, gap);
    size_t moved_from = objects_standing_from(second, objects);  // in the second
    // Every object stands in one piece or the other, and some in each.
    if (standing == 0 || moved_from == 0 || moved_from > standing) return {};
    uint64_t from = objects[moved_from - 1].offset + 1;
    uint64_t to = std::min(xref, standing < objects.size() ? objects[standing].offset + header_reach : xref);
    uint64_t budget = decode_budget;
    std::optional<uint64_t> weak_joint;
    int weak_count = 0;
    for (uint64_t joint : joint_candidates(file, from, to)) {
        if (file.stopping() || budget == 0) return {};
        auto cut = std::upper_bound(objects.begin(), objects.end(), joint - 1,
                                    [](uint64_t offset, const xref_entry_s& entry) { return offset < entry.offset; });
        if (cut == objects.begin()) continue;
        source_c pieces = file.with_gap(joint, gap);
        bool strong = false;
        if (!object_whole(pieces, std::prev(cut)->offset, budget, strong)) continue;
        if (!strong) {
            weak_joint = joint;
            ++weak_count;
            continue;
        }
        uint64_t length = whole_length(pieces);
        if (length) return {.length = length, .type = {}, .gap_at = joint, .gap_length = gap};
    }
    if (weak_count != 1 || budget == 0) return {};
    source_c pieces = file.with_gap(*weak_joint, gap);
    uint64_t length = whole_length(pieces);
    if (!length) return {};
    return {.length = length, .type = {}, .gap_at = *weak_joint, .gap_length = gap};
}

// The file ending at the end marker at offset, its cross references found gap bytes further
// on than they say: the last section before the marker, so the gaps are tried from the largest
// down, and the first place that holds cross references decides (located is set).
carve_result_s rejoin_at(source_c& file, uint64_t marker, bool& located) {
    auto xref = start_of_cross_reference(file, marker);
    if (!xref) return {};
    std::vector<uint64_t> places;  // gaps at which a section may begin; read forwards, as the volume is
    for (uint64_t gap : gap_candidates(file, *xref)) {
        if (*xref + gap >= marker || file.stopping()) break;
        source_c second = file.with_gap(0, gap);
        if (second.view(*xref, 4).matches(0, "xref") || object_header(second, *xref)) places.push_back(gap);
    }
    size_t tried = 0;
    for (auto gap = places.rbegin(); gap != places.rend() && tried++ < max_places && !file.stopping(); ++gap) {
        source_c second = file.with_gap(0, *gap);
        auto references = cross_references(second, *xref);
        if (!references || references->objects.empty()) continue;
        located = true;
        return joint_for(file, *gap, *xref, references->objects);
    }
    return {};
}

}  // namespace

carve_result_s rejoin(source_c& file) {
    uint64_t reach = std::min(file.limit(), marker_reach);
    uint64_t position = 8;
    for (int tried = 0; tried < max_markers && !file.stopping(); ++tried) {
        auto marker = file.find("%%EOF", position, reach);
        if (!marker) break;
        bool located = false;
        carve_result_s result = rejoin_at(file, *marker, located);
        // The first end whose cross references are found is the file's own: later ones
        // belong to other files.
        if (result.length || located) return result;
        position = *marker + 5;
    }
    return {};
}

}  // namespace calloway::pdf
