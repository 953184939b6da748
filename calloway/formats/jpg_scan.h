#pragma once
// Decodes a JPEG's Huffman-coded scans without making pixels: every code must exist in its
// table, every block must stay within its 64 coefficients, restart markers must come in order
// and each scan must end at a marker exactly when its last block is done. Bytes that are not
// the file's own almost never pass, so the check tells a file read across a gap from a whole
// one and finds where its second piece begins.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "calloway/format.h"

namespace calloway {

struct jpeg_huffman_s {
    bool defined = false;
    // Canonical code tables: for codes of length l, maxcode[l] is the largest (-1: none) and
    // value_index[l] the index in values of the smallest.
    std::array<int32_t, 17> maxcode{};
    std::array<int32_t, 17> value_index{};
    std::array<int32_t, 17> mincode{};
    std::vector<uint8_t> values;
    // By the first fast_bits bits of a code: its length (high byte; 0: longer, or none) and its
    // value (low byte), so that one look-up decodes most codes. fast_with_bits counts in the
    // bits that follow the code (the value's low four bits tell how many) as an AC code has.
    static constexpr int fast_bits = 10;
    std::array<uint16_t, 1 << fast_bits> fast{};
    std::array<uint16_t, 1 << fast_bits> fast_with_bits{};
};

struct jpeg_component_s {
    uint8_t id = 0;
    uint8_t h = 1, v = 1;
    uint32_t blocks_wide = 0, blocks_high = 0;  // when the component is coded alone
    std::vector<uint64_t> nonzero;              // progressive: the coefficients known not zero, per block
};

// Progressive frames keep a mask of the coefficients known not to be zero for every block.
// Frames whose masks would take more than this are only walked, not decoded: 64 MiB holds
// 8 Mi blocks, a 100-megapixel photo needs 2.3 Mi (4:2:0) to 4.7 Mi (4:4:4).
constexpr uint64_t max_mask_bytes = uint64_t{64} << 20;

// What the marker walk learns before a scan.
struct jpeg_frame_s {
    bool decodable = false;  // Huffman-coded, sequential or progressive
    bool progressive = false;
    uint8_t precision = 8;
    uint32_t width = 0, height = 0;
    uint8_t h_max = 1, v_max = 1;
    uint32_t restart_interval = 0;
    std::vector<jpeg_component_s> components;
    std::array<jpeg_huffman_s, 4> dc, ac;
};

// Reads a DHT segment's tables ([offset, end) of the file); false when they do not hold up.
bool read_huffman_tables(source_c& file, uint64_t offset, uint64_t end, jpeg_frame_s& frame);
// Reads a SOFn segment; false when it does not hold up.
bool read_frame(source_c& file, uint64_t offset, uint64_t end, uint8_t marker, jpeg_frame_s& frame);

struct jpeg_scan_result_s {
    uint64_t end = 0;   // the offset of the marker after the scan; 0: the scan does not decode
    uint64_t failed_at = 0;  // else where the decoding went wrong (an offset the joint lies before)
};

// Decodes the scan whose SOS segment is [sos, data) and whose coded data begins at data. When
// undo is given it receives the masks the scan may change as they were before it (a
// progressive AC scan's component's; none for other scans), for rejoin_scan.
jpeg_scan_result_s decode_scan(source_c& file, uint64_t sos, uint64_t data, jpeg_frame_s& frame,
                               std::vector<uint64_t>* undo = nullptr);

// The scan put back together from two pieces, the joint before failed_at: the first joint and
// gap at which it decodes to its end. Bounded work. frame is as the failed decode left it and
// undo what that decode saved; on return the frame is as it was before the scan.
struct jpeg_rejoin_s {
    uint64_t end = 0;
    uint64_t gap_at = 0;
    uint64_t gap_length = 0;
};
std::optional<jpeg_rejoin_s> rejoin_scan(source_c& file, uint64_t sos, uint64_t data, jpeg_frame_s& frame,
                                         const std::vector<uint64_t>& undo, uint64_t failed_at);

}  // namespace calloway
