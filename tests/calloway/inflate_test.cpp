// The shared deflate decoder: real streams of every block kind decode byte-exact, and broken
// ones are refused with their reason, whatever limit they run into first.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "calloway/inflate_stream.h"
#include "calloway/volume_reader.h"
#include "platform/device.h"
#include "platform/test_seam.h"
#include "tests/calloway/samples.h"

namespace {

using calloway::inflate_status_e;
using calloway::inflater_c;
using bytes = std::vector<uint8_t>;
constexpr uint64_t KiB = 1024;

// Deterministic pseudo-random bytes from a linear congruential step. Each byte is the top eight
// bits of the new state, so a seed always gives the same bytes, and deflate finds nearly nothing
// to match in them.
bytes noise(size_t size, uint32_t seed) {
    bytes out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

// Text with long repeats: dynamic blocks full of matches.
bytes text(size_t size) {
    static const std::string words[] = {"sector ", "cluster ", "deleted ", "folder ", "volume\n", "carve "};
    bytes out;
    // i steps as i * 7 + 3 with unsigned wraparound, so every call picks the same words in the
    // same order. The last word may run past size, which is why out is cut back next.
    for (uint32_t i = 0; out.size() < size; i = i * 7 + 3) out.insert(out.end(), words[i % 6].begin(), words[i % 6].end());
    out.resize(size);
    return out;
}

bytes deflated(const bytes& content, int level, int strategy, bool zlib_framing = false) {
    // Uses zlib's window-bits convention: 15 adds the zlib header and Adler-32 trailer, -15 writes
    // a raw deflate stream.
    return samples::deflate_with(content, level, zlib_framing ? 15 : -15, strategy);
}

// Hand-made streams, packed least significant bit first; Huffman codes go most significant
// bit first.
class deflate_bits {
public:
    bytes data;
    deflate_bits& bits(uint32_t value, int count) {
        // used_ counts every bit written so far, and a new zero byte is pushed whenever it reaches
        // a byte boundary. For example, after 3 bits the next bit goes to bit 3 of byte 0, and
        // after 8 bits the next goes to byte 1.
        for (int i = 0; i < count; ++i, ++used_) {
            if (used_ % 8 == 0) data.push_back(0);
            data.back() |= static_cast<uint8_t>(((value >> i) & 1) << (used_ % 8));
        }
        return *this;
    }
    deflate_bits& code(uint32_t value, int length) {
        // Feeds the code one bit at a time from its top bit down, so a Huffman code reaches the
        // stream in the order deflate reads it.
        for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1, 1);
        return *this;
    }
    // A symbol of the fixed literal/length code.
    deflate_bits& fixed(uint32_t symbol) {
        // Deflate's fixed literal/length code. 0-143 take 8 bits from 0x30, 144-255 take 9 bits
        // from 0x190, 256-279 take 7 bits from 0, and 280-287 take 8 bits from 0xC0. For example,
        // 'a' (97) is written as 0x91 in 8 bits.
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    deflate_bits& stored(const bytes& content, bool final) {
        bits(final ? 1 : 0, 1).bits(0, 2);
        // Rounds the bit count up to the next whole byte, because LEN must start byte-aligned. A
        // fresh writer has used 3 bits here and moves on to 8.
        used_ = data.size() * 8;
        // A stored block holds at most 65535 bytes, so content must be no longer than that. LEN
        // follows little-endian, then NLEN, its one's complement.
        uint16_t length = static_cast<uint16_t>(content.size());
        data.insert(data.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
        data.insert(data.end(), content.begin(), content.end());
        // Whatever is written next starts in a fresh byte after the copied content.
        used_ = data.size() * 8;
        return *this;
    }

private:
    size_t used_ = 0;
};

// 32 KiB stored, then a fixed block copying 258 bytes from exactly 32 KiB back.
bytes farthest_longest_match(const bytes& window) {
    deflate_bits out;
    out.stored(window, false);
    // BTYPE 1, fixed codes, is written as the value 1 in two bits.
    out.bits(1, 1).bits(1, 2);          // final, fixed codes
    out.fixed(285);                     // length 258
    // Distance codes are 5-bit fixed codes. Code 29 starts at 24577 and carries 13 extra bits, so
    // 8191 reaches 32768, the whole window the stored block filled.
    out.code(29, 5).bits(32768 - 24577, 13);  // distance 32768
    out.fixed(256);
    return out.data;
}

class inflate_test : public ::testing::Test {
protected:
    void TearDown() override { platform::test::remove_memory_disks(); }

    struct run_s {
        inflate_status_e status;
        // at is the input offset the decoder reached; output holds what it produced.
        uint64_t at;
        bytes output;
    };

    // Decodes data standing at the start of a memory disk as far as to.
    run_s decode(const bytes& data, inflater_c::options_s options, uint64_t to = UINT64_MAX, size_t output_limit = 64 << 20) {
        auto disk = std::make_shared<bytes>(data);
        // Each call registers the disk under the same name "inflate". Tests that decode several
        // times remove the memory disks between runs, and TearDown removes the last.
        platform::test::add_memory_disk("inflate", disk);
        auto device = platform::device_open("mem:inflate", platform::access_read);
        // stop_ is shared with the reader; setting it to 1 beforehand makes the scan stop without
        // reading.
        calloway::volume_reader_c volume(device, data.size(), stop_);
        calloway::source_c file(volume, 0, data.size());
        run_s run{};
        // The output buffer and limit always come from here, replacing whatever the caller put in
        // those fields.
        options.output = &run.output;
        options.output_limit = output_limit;
        inflater_c inflater(options);
        run.status = inflater.feed(file, 0, to, run.at);
        return run;
    }

    std::atomic<int32_t> stop_{0};
};

struct good_case_s {
    const char* name;
    bytes content;
    bytes stream;
    bool zlib_framing;
};

TEST_F(inflate_test, real_streams_decode_byte_exact) {
    bytes window = noise(32 * KiB, 5);
    bytes repeated = window;
    repeated.insert(repeated.end(), window.begin(), window.begin() + 258);
    bytes big = text(3 << 20);  // spans many input steps
    bytes mixed = noise(200 * KiB, 9);
    mixed.insert(mixed.end(), big.begin(), big.begin() + 300 * KiB);
    const std::vector<good_case_s> cases = {
        {"stored", mixed, deflated(mixed, 0, Z_DEFAULT_STRATEGY), false},
        {"fixed", text(100 * KiB), deflated(text(100 * KiB), 6, Z_FIXED), false},
        {"dynamic", mixed, deflated(mixed, 9, Z_DEFAULT_STRATEGY), false},
        {"dynamic_large", big, deflated(big, 6, Z_DEFAULT_STRATEGY), false},
        {"run_lengths", bytes(1 << 20, 'z'), deflated(bytes(1 << 20, 'z'), 9, Z_RLE), false},
        {"distance_32768_length_258", repeated, farthest_longest_match(window), false},
        {"zlib_framed", mixed, deflated(mixed, 6, Z_DEFAULT_STRATEGY, true), true},
        {"empty", {}, deflated({}, 6, Z_DEFAULT_STRATEGY), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes data = c.stream;
        // One hundred 0xA5 bytes follow the stream. run.at must still equal the stream's own size,
        // showing the decoder stops at the final block's end.
        data.resize(data.size() + 100, 0xA5);  // what follows the stream is not taken
        auto framing = c.zlib_framing ? calloway::inflate_framing_e::zlib : calloway::inflate_framing_e::raw;
        run_s run = decode(data, {.framing = framing, .with_crc = true});
        EXPECT_EQ(run.status, inflate_status_e::end);
        EXPECT_EQ(run.at, c.stream.size());
        EXPECT_TRUE(run.output == c.content) << run.output.size() << " bytes, wanted " << c.content.size();
        platform::test::remove_memory_disks();
    }
}

TEST_F(inflate_test, crc_length_and_a_copy_midway_agree_with_the_whole) {
    bytes content = text(2 << 20);
    bytes stream = deflated(content, 6, Z_DEFAULT_STRATEGY);
    auto disk = std::make_shared<bytes>(stream);
    platform::test::add_memory_disk("inflate", disk);
    auto device = platform::device_open("mem:inflate", platform::access_read);
    calloway::volume_reader_c volume(device, stream.size(), stop_);
    calloway::source_c file(volume, 0, stream.size());

    calloway::inflate_extent_s extent = calloway::inflate_extent(file, 0, true);
    EXPECT_TRUE(extent.complete);
    EXPECT_EQ(extent.consumed, stream.size());
    EXPECT_EQ(extent.produced, content.size());
    EXPECT_EQ(extent.crc, static_cast<uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size()))));

    inflater_c first({.with_crc = true});
    uint64_t at = 0;
    // Feeding up to half the stream returns more, with at exactly at that half.
    ASSERT_EQ(first.feed(file, 0, stream.size() / 2, at), inflate_status_e::more);
    EXPECT_EQ(at, stream.size() / 2);
    // The copy is taken midway. Each decoder must then finish from the same half on its own, with
    // the whole content's CRC and length, which needs all of first's decoding state in the copy.
    inflater_c copy(first);
    for (inflater_c* decoder : {&first, &copy}) {
        ASSERT_EQ(decoder->feed(file, stream.size() / 2, stream.size(), at), inflate_status_e::end);
        EXPECT_EQ(decoder->crc(), extent.crc);
        EXPECT_EQ(decoder->produced(), content.size());
    }
}

struct broken_case_s {
    const char* name;
    bytes stream;
    inflate_status_e expected;
    uint64_t to = UINT64_MAX;
    // The default to, output limit and budget are all out of reach, so only the case's own fault
    // stops the decoder.
    size_t output_limit = 64 << 20;
    uint64_t budget = UINT64_MAX;
    bool zlib_framing = false;
};

TEST_F(inflate_test, broken_streams_are_refused_with_their_reason) {
    bytes good = deflated(text(1 << 20), 6, Z_DEFAULT_STRATEGY);
    // Symbol 286 gets a code from fixed(), but deflate leaves it undefined.
    bytes bad_symbol = deflate_bits().bits(1, 1).bits(1, 2).fixed('a').fixed(286).data;
    // Length symbol 257 (length 3), then distance code 30, which lies past the defined codes 0-29.
    bytes bad_distance_code = deflate_bits().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(30, 5).data;
    // Distance code 1 means two bytes back, but only 'a', one byte, has been output.
    bytes before_start = deflate_bits().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(1, 5).fixed(256).data;
    bytes stored_length = deflate_bits().stored(bytes(40, 'x'), true).data;
    // Byte 0 holds the three header bits and LEN fills bytes 1 and 2, so byte 3 is NLEN's low
    // byte.
    stored_length[3] ^= 0x01;  // the length's complement no longer matches
    // BTYPE 3 is the reserved block type.
    bytes reserved_type = deflate_bits().bits(1, 1).bits(3, 2).data;
    bytes bad_adler = deflated(text(10 * KiB), 6, Z_DEFAULT_STRATEGY, true);
    // The last byte of a zlib stream belongs to the Adler-32 trailer.
    bad_adler.back() ^= 0xFF;
    bytes cut = good;
    // Half the stream, so the input ends inside a block and the status is cut rather than broken.
    cut.resize(good.size() / 2);
    const std::vector<broken_case_s> cases = {
        {.name = "undefined length symbol", .stream = bad_symbol, .expected = inflate_status_e::broken},
        {.name = "undefined distance code", .stream = bad_distance_code, .expected = inflate_status_e::broken},
        {.name = "distance before the start", .stream = before_start, .expected = inflate_status_e::broken},
        {.name = "stored length check", .stream = stored_length, .expected = inflate_status_e::broken},
        {.name = "reserved block type", .stream = reserved_type, .expected = inflate_status_e::broken},
        {.name = "zlib checksum", .stream = bad_adler, .expected = inflate_status_e::broken, .zlib_framing = true},
        {.name = "noise", .stream = noise(64 * KiB, 3), .expected = inflate_status_e::broken},
        {.name = "file ends first", .stream = cut, .expected = inflate_status_e::cut},
        {.name = "stops at to", .stream = good, .expected = inflate_status_e::more, .to = good.size() / 3},
        {.name = "output over its limit", .stream = good, .expected = inflate_status_e::too_long, .output_limit = 300 * KiB},
        {.name = "budget spent", .stream = good, .expected = inflate_status_e::no_budget, .budget = good.size() / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t budget = c.budget;
        auto framing = c.zlib_framing ? calloway::inflate_framing_e::zlib : calloway::inflate_framing_e::raw;
        run_s run = decode(c.stream, {.framing = framing, .budget = c.budget == UINT64_MAX ? nullptr : &budget}, c.to, c.output_limit);
        EXPECT_EQ(run.status, c.expected);
        // Whatever the outcome, the decoder never reports a position past the data or past to.
        EXPECT_LE(run.at, std::min<uint64_t>(c.stream.size(), c.to));
        EXPECT_LE(run.output.size(), c.output_limit);
        if (c.budget != UINT64_MAX) {
            EXPECT_EQ(budget, 0u);
        }
        platform::test::remove_memory_disks();
    }
}

TEST_F(inflate_test, a_stopping_scan_reads_no_further) {
    // stop_ is set before decoding starts, so the run must end stopped at offset 0 with nothing
    // output.
    stop_ = 1;
    run_s run = decode(deflated(text(64 * KiB), 6, Z_DEFAULT_STRATEGY), {});
    EXPECT_EQ(run.status, inflate_status_e::stopped);
    EXPECT_EQ(run.at, 0u);
    EXPECT_TRUE(run.output.empty());
}

}  // namespace
