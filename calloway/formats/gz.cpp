// gzip: member header, the deflate stream (decoded to find its end, its CRC-32 and length
// checked against the trailer), and any members that follow at once. A first member whose
// stream breaks off is looked for in two pieces.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "calloway/formats/registry.h"
#include "calloway/inflate_stream.h"
#include "calloway/rejoin.h"

namespace calloway {

using namespace std::literals;

namespace {

constexpr int max_members = 4096;
constexpr size_t max_header_text = 64 * KiB;
constexpr uint64_t rejoin_window = 64 * KiB;  // how far before a failure its joint is looked for
constexpr uint64_t rejoin_budget = 16 * MiB;  // compressed bytes fed per file while looking
constexpr uint64_t attempt_cost = 1 * KiB;     // what an attempt counts at least: it copies a decoder

enum flag_e : uint8_t { flag_header_crc = 0x02, flag_extra = 0x04, flag_name = 0x08, flag_comment = 0x10 };

bool header_matches(const platform::byte_reader& head) {
    return head.matches(0, "\x1F\x8B\x08") && (head.u8(3) & 0xE0) == 0;
}

// The offset after the zero byte that ends the text at offset; 0 when none is near.
uint64_t skip_text(source_c& file, uint64_t offset) {
    auto zero = file.find(std::string_view("\0", 1), offset, offset + max_header_text);
    return zero ? *zero + 1 : 0;
}

// The offset of the compressed data of the member at offset; 0 when its header does not hold.
uint64_t member_data(source_c& file, uint64_t offset) {
    platform::byte_reader header = file.view(offset, 12);
    if (!header.has(0, 10) || !header_matches(header)) return 0;
    uint8_t flags = header.u8(3);
    uint64_t position = offset + 10;
    if (flags & flag_extra) {
        if (!header.has(10, 2)) return 0;
        position += 2 + header.u16(10);
    }
    if ((flags & flag_name) && (position = skip_text(file, position)) == 0) return 0;
    if ((flags & flag_comment) && (position = skip_text(file, position)) == 0) return 0;
    if (flags & flag_header_crc) position += 2;
    return position;
}

bool trailer_holds(source_c& file, uint64_t trailer, uint32_t crc, uint64_t produced) {
    platform::byte_reader check = file.view(trailer, 8);
    return check.has(0, 8) && check.u32(0) == crc && check.u32(4) == (produced & 0xFFFFFFFF);
}

// The member's stream decoded once: where it ended or broke, and, for a first member that
// fails, what the two-piece search needs so that it does not decode it all again.
struct decoded_s {
    inflate_status_e status = inflate_status_e::broken;
    uint64_t at = 0;  // after the stream, or where it broke
    uint32_t crc = 0;
    uint64_t produced = 0;
    // The decoder at the start of each of the last two input steps (null: fresh at that point).
    uint64_t resume_at[2] = {0, 0};
    std::unique_ptr<inflater_c> resume[2];
};

// Decodes the stream at data, step by step as one feed over the file would, keeping a copy of
// the decoder at each step's start when keep_resume asks for it.
decoded_s decode_member(source_c& file, uint64_t data, bool keep_resume) {
    decoded_s decoded;
    inflater_c inflater({.with_crc = true});
    decoded.resume_at[0] = decoded.resume_at[1] = data;
    for (uint64_t from = data;;) {
        decoded.status = inflater.feed(file, from, from + inflater_c::input_chunk, decoded.at);
        if (decoded.status != inflate_status_e::more) break;
        from = decoded.at;
        if (keep_resume) {
            decoded.resume_at[0] = decoded.resume_at[1];
            decoded.resume[0] = std::move(decoded.resume[1]);
            decoded.resume_at[1] = from;
            decoded.resume[1] = std::make_unique<inflater_c>(inflater);
        }
    }
    decoded.crc = inflater.crc();
    decoded.produced = inflater.produced();
    return decoded;
}

// The end of the member whose stream was decoded; 0 when it does not hold up.
uint64_t member_end(source_c& file, const decoded_s& decoded) {
    if (decoded.status != inflate_status_e::end) return 0;
    return trailer_holds(file, decoded.at, decoded.crc, decoded.produced) ? decoded.at + 8 : 0;
}

uint64_t member_end(source_c& file, uint64_t offset) {
    uint64_t data = member_data(file, offset);
    return data ? member_end(file, decode_member(file, data, false)) : 0;
}

struct snapshot_s {
    uint64_t joint;
    std::unique_ptr<inflater_c> state;
};

// The first member put back together from two pieces. The stream broke (or ended with a wrong
// CRC) at decoded.at: the decoder resumes from the copy kept before the nearest joints, its
// state is kept at each possible joint, and each joint is tried with each gap.
std::optional<carve_result_s> rejoin_first_member(source_c& file, uint64_t data, decoded_s& decoded) {
    if (decoded.status != inflate_status_e::broken && decoded.status != inflate_status_e::end) return std::nullopt;
    uint64_t failed_at = decoded.at;
    if (failed_at <= data) return std::nullopt;
    std::vector<uint64_t> joints = joint_candidates(file, failed_at > rejoin_window + data ? failed_at - rejoin_window : data + 1, failed_at);
    if (joints.empty()) return std::nullopt;
    // Input steps are rejoin_window or longer, so one of the two copies lies before the joints.
    int from = decoded.resume_at[1] <= joints.back() ? 1 : 0;
    if (decoded.resume_at[from] > joints.back()) return std::nullopt;
    inflater_c walker = decoded.resume[from] ? inflater_c(*decoded.resume[from]) : inflater_c({.with_crc = true});
    uint64_t fed = decoded.resume_at[from];
    std::vector<snapshot_s> snapshots;
    for (auto it = joints.rbegin(); it != joints.rend(); ++it) {  // ascending
        uint64_t end = 0;
        if (walker.feed(file, fed, *it, end) != inflate_status_e::more) break;
        fed = *it;
        snapshots.push_back({*it, std::make_unique<inflater_c>(walker)});
        if (!snapshots.back().state->ok()) return std::nullopt;
    }
    if (snapshots.empty()) return std::nullopt;
    uint64_t budget = rejoin_budget;
    // Decoding breaks down soon after a wrong byte: the joint nearest the failure first.
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        for (uint64_t gap : gap_candidates(file, it->joint)) {
            if (file.stopping() || budget == 0) return std::nullopt;
            source_c pieces = file.with_gap(it->joint, gap);
            inflater_c attempt(*it->state);
            if (!attempt.ok()) return std::nullopt;
            uint64_t end = it->joint;
            inflate_status_e status = attempt.feed(pieces, it->joint, pieces.limit(), end);
            // An attempt costs what it read, even when it ran into the end of the volume.
            budget -= std::min(budget, std::max<uint64_t>(end - it->joint, attempt_cost));
            if (status != inflate_status_e::end || !trailer_holds(pieces, end, attempt.crc(), attempt.produced())) continue;
            return carve_result_s{.length = end + 8, .type = {}, .gap_at = it->joint, .gap_length = gap};
        }
    }
    return std::nullopt;
}

carve_result_s measure(source_c& whole) {
    carve_result_s result;
    std::optional<source_c> pieces;
    source_c* file = &whole;
    uint64_t data = member_data(whole, 0);
    if (data == 0) return {};
    decoded_s first = decode_member(whole, data, true);
    uint64_t end = member_end(whole, first);
    if (end == 0) {
        auto joined = rejoin_first_member(whole, data, first);
        if (!joined) return {};
        result = *joined;
        pieces.emplace(whole.with_gap(result.gap_at, result.gap_length));
        file = &*pieces;
        end = result.length;
    }
    for (int members = 1; members < max_members; ++members) {
        if (!header_matches(file->view(end, 4))) break;
        uint64_t next = member_end(*file, end);
        if (next == 0) break;
        end = next;
    }
    result.length = end;
    return result;
}

}  // namespace

const format_descriptor_s gz_format = {
    .type = "gz",
    .other_types = "",
    .first_bytes = "\x1F"sv,
    .max_length = 16 * GiB,
    .header_matches = header_matches,
    .measure = measure,
};

}  // namespace calloway
