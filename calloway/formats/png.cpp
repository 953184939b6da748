// PNG: the signature, IHDR first, then chunk after chunk up to IEND, every chunk's CRC checked.
// A file whose check fails is looked for in two pieces, the joint inside the failing chunk.
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "calloway/formats/registry.h"
#include "calloway/inflate_stream.h"
#include "calloway/rejoin.h"

namespace calloway {

using namespace std::literals;

namespace {

constexpr std::string_view signature = "\x89PNG\r\n\x1A\n"sv;
constexpr uint32_t max_chunk = 0x7FFFFFFF;

bool is_chunk_type(const platform::byte_reader& bytes, size_t offset) {
    for (size_t i = 0; i < 4; ++i) {
        uint8_t c = bytes.u8(offset + i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

bool header_matches(const platform::byte_reader& head) {
    return head.matches(0, signature.data(), signature.size()) && head.be32(8) == 13 && head.matches(12, "IHDR");
}

bool header_crc_holds(source_c& file) {
    platform::byte_reader ihdr = file.view(12, 21);
    if (!ihdr.has(0, 21)) return false;
    auto crc = static_cast<uint32_t>(crc32(0, ihdr.data(), 17));
    return crc == ihdr.be32(17);
}

struct chunk_s {
    uint64_t position = 0;
    uint32_t length = 0;
    uint64_t end() const { return position + 12 + length; }
};

// The chunk header at position, when it looks like one.
std::optional<chunk_s> chunk_at(source_c& file, uint64_t position) {
    platform::byte_reader header = file.view(position, 8);
    if (!header.has(0, 8) || !is_chunk_type(header, 4) || header.be32(0) > max_chunk) return std::nullopt;
    chunk_s chunk{position, header.be32(0)};
    if (chunk.end() > file.limit()) return std::nullopt;
    return chunk;
}

bool chunk_crc_holds(source_c& file, const chunk_s& chunk) {
    auto crc = crc32_of(file, chunk.position + 4, chunk.position + 8 + chunk.length);
    platform::byte_reader stored = file.view(chunk.position + 8 + chunk.length, 4);
    return crc && stored.has(0, 4) && *crc == stored.be32(0);
}

struct walk_s {
    uint64_t end = 0;     // behind IEND: the file holds up
    uint64_t broken = 0;  // else the chunk whose header or CRC does not hold
};

// Chunk after chunk from position, every CRC checked, up to IEND.
walk_s walk_chunks(source_c& file, uint64_t position, bool image_data_seen) {
    for (;;) {
        auto chunk = chunk_at(file, position);
        if (!chunk || !chunk_crc_holds(file, *chunk)) return {0, position};
        platform::byte_reader type = file.view(position + 4, 4);
        if (type.matches(0, "IDAT")) image_data_seen = true;
        if (type.matches(0, "IEND")) return {image_data_seen && chunk->length == 0 ? chunk->end() : 0, 0};
        position = chunk->end();
    }
}

// The first joint, if any, at which the chunk at position holds when its bytes from the joint on
// come `gap` further on. Its CRC over the two pieces comes from CRCs of the blocks between the
// joints, so each joint costs no more than its own block.
std::optional<uint64_t> joint_for_chunk(source_c& file, const chunk_s& chunk, uint64_t gap) {
    uint64_t data_end = chunk.position + 8 + chunk.length;
    std::vector<uint64_t> joints = joint_candidates(file, chunk.position + 9, data_end);
    if (joints.empty()) return std::nullopt;
    std::reverse(joints.begin(), joints.end());  // ascending
    source_c second = file.with_gap(0, gap);    // every byte from the second piece
    platform::byte_reader stored = second.view(data_end, 4);
    if (!stored.has(0, 4)) return std::nullopt;
    uint32_t wanted = stored.be32(0);
    // Suffix CRCs of the second piece's bytes [joint, data_end), from the back.
    std::vector<uint32_t> suffix(joints.size());
    uint64_t next = data_end;
    uint32_t after = 0;
    for (size_t i = joints.size(); i-- > 0;) {
        auto block = crc32_of(second, joints[i], next);
        if (!block) return std::nullopt;
        after = static_cast<uint32_t>(crc32_combine(*block, after, static_cast<z_off_t>(data_end - next)));
        suffix[i] = after;
        next = joints[i];
    }
    uint32_t before = 0;
    uint64_t done = chunk.position + 4;
    for (size_t i = 0; i < joints.size(); ++i) {
        auto block = crc32_of(file, done, joints[i], before);
        if (!block) return std::nullopt;
        before = *block;
        done = joints[i];
        if (crc32_combine(before, suffix[i], static_cast<z_off_t>(data_end - joints[i])) == wanted) return joints[i];
    }
    return std::nullopt;
}

// The file put back together from two pieces, the first ending inside the chunk at broken.
carve_result_s rejoin(source_c& file, uint64_t broken, bool image_data_seen) {
    auto chunk = chunk_at(file, broken);
    for (uint64_t gap : gap_candidates(file, broken)) {
        if (file.stopping()) return {};
        // The joint lies behind the chunk's header: the next chunk's header must be there.
        if (chunk) {
            source_c moved = file.with_gap(0, gap);
            if (chunk_at(moved, chunk->end())) {
                if (auto joint = joint_for_chunk(file, *chunk, gap)) {
                    source_c pieces = file.with_gap(*joint, gap);
                    bool idat = image_data_seen || file.view(broken + 4, 4).matches(0, "IDAT");
                    walk_s walk = walk_chunks(pieces, chunk->end(), idat);
                    if (walk.end) return {.length = walk.end, .type = {}, .gap_at = *joint, .gap_length = gap};
                }
            }
        }
        // The joint lies inside or before the header: the chunk is read from the second piece.
        for (uint64_t joint : joint_candidates(file, broken, broken + 8)) {
            source_c pieces = file.with_gap(joint, gap);
            if (!chunk_at(pieces, broken)) continue;
            walk_s walk = walk_chunks(pieces, broken, image_data_seen);
            if (walk.end) return {.length = walk.end, .type = {}, .gap_at = joint, .gap_length = gap};
        }
    }
    return {};
}

carve_result_s measure(source_c& file) {
    if (!header_crc_holds(file)) return {};
    walk_s walk = walk_chunks(file, 8, false);
    if (walk.end) return {walk.end, {}};
    if (walk.broken <= 8) return {};
    // Image data before the broken chunk was checked; the walks from it see every later one.
    bool image_data_seen = file.find("IDAT", 8, walk.broken).has_value();
    return rejoin(file, walk.broken, image_data_seen);
}

}  // namespace

const format_descriptor_s png_format = {
    .type = "png",
    .other_types = "",
    .first_bytes = "\x89"sv,
    .max_length = 1 * GiB,
    .header_matches = header_matches,
    .measure = measure,
};

}  // namespace calloway
