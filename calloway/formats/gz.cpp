// gzip: member header, the deflate stream (decoded to find its end, its CRC-32 and length
// checked against the trailer), and any members that follow at once. A first member whose
// stream breaks off is looked for in two pieces.
#include <zlib.h>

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
constexpr size_t output_chunk = 64 * KiB;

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

// The end of the member at offset; 0 when it does not hold up.
uint64_t member_end(source_c& file, uint64_t offset) {
    uint64_t data = member_data(file, offset);
    if (data == 0) return 0;
    inflate_extent_s extent = inflate_extent(file, data, true);
    if (!extent.complete) return 0;
    uint64_t trailer = data + extent.consumed;
    return trailer_holds(file, trailer, extent.crc, extent.produced) ? trailer + 8 : 0;
}

// A raw deflate decoder whose state can be copied at any point of its input.
class inflater_c {
public:
    inflater_c() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    inflater_c(const inflater_c& other) {
        ok_ = other.ok_ && inflateCopy(&stream_, const_cast<z_stream*>(&other.stream_)) == Z_OK;
        crc_ = other.crc_;
        produced_ = other.produced_;
    }
    inflater_c& operator=(const inflater_c&) = delete;
    ~inflater_c() {
        if (ok_) inflateEnd(&stream_);
    }
    bool ok() const { return ok_; }
    uint32_t crc() const { return crc_; }
    uint64_t produced() const { return produced_; }

    // Feeds [from, to) of the file: Z_OK (all taken), Z_STREAM_END (with *end the offset after
    // the stream) or an error.
    int feed(source_c& file, uint64_t from, uint64_t to, uint64_t* end, std::vector<uint8_t>& output) {
        while (from < to) {
            platform::byte_reader input = file.view(from, static_cast<size_t>(std::min<uint64_t>(to - from, 256 * KiB)));
            if (input.size() == 0) return Z_DATA_ERROR;
            stream_.next_in = const_cast<Bytef*>(input.data());
            stream_.avail_in = static_cast<uInt>(input.size());
            int status = Z_OK;
            while (stream_.avail_in > 0 && status == Z_OK) {
                stream_.next_out = output.data();
                stream_.avail_out = static_cast<uInt>(output.size());
                status = inflate(&stream_, Z_NO_FLUSH);
                size_t made = output.size() - stream_.avail_out;
                if (made) crc_ = static_cast<uint32_t>(crc32(crc_, output.data(), static_cast<uInt>(made)));
                produced_ += made;
            }
            uint64_t taken = input.size() - stream_.avail_in;
            from += taken;
            if (status == Z_STREAM_END) {
                *end = from;
                return Z_STREAM_END;
            }
            if ((status != Z_OK && status != Z_BUF_ERROR) || taken == 0) {
                *end = from;
                return status == Z_OK || status == Z_BUF_ERROR ? Z_DATA_ERROR : status;
            }
        }
        return Z_OK;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
    uint32_t crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
    uint64_t produced_ = 0;
};

struct snapshot_s {
    uint64_t joint;
    std::unique_ptr<inflater_c> state;
};

// The first member put back together from two pieces: the stream is decoded once more up to
// where it failed, its state kept at each possible joint, and each joint tried with each gap.
std::optional<carve_result_s> rejoin_first_member(source_c& file, uint64_t data) {
    std::vector<uint8_t> output(output_chunk);
    inflater_c whole;
    if (!whole.ok()) return std::nullopt;
    uint64_t failed_at = 0;
    if (whole.feed(file, data, file.limit(), &failed_at, output) == Z_OK || failed_at <= data) return std::nullopt;
    std::vector<uint64_t> joints = joint_candidates(file, failed_at > rejoin_window + data ? failed_at - rejoin_window : data + 1, failed_at);
    if (joints.empty()) return std::nullopt;
    std::vector<snapshot_s> snapshots;
    inflater_c walker;
    uint64_t fed = data;
    for (auto it = joints.rbegin(); it != joints.rend(); ++it) {  // ascending
        uint64_t end = 0;
        if (walker.feed(file, fed, *it, &end, output) != Z_OK) break;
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
            int status = attempt.feed(pieces, it->joint, pieces.limit(), &end, output);
            uint64_t spent = end > it->joint ? end - it->joint : 0;
            budget -= std::min(budget, std::max<uint64_t>(spent, attempt_cost));
            if (status != Z_STREAM_END || !trailer_holds(pieces, end, attempt.crc(), attempt.produced())) continue;
            return carve_result_s{.length = end + 8, .type = {}, .gap_at = it->joint, .gap_length = gap};
        }
    }
    return std::nullopt;
}

carve_result_s measure(source_c& whole) {
    carve_result_s result;
    std::optional<source_c> pieces;
    source_c* file = &whole;
    uint64_t end = member_end(whole, 0);
    if (end == 0) {
        uint64_t data = member_data(whole, 0);
        auto joined = data ? rejoin_first_member(whole, data) : std::nullopt;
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
