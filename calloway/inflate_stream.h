#pragma once
// The carving library's one deflate decoder. gzip members, zip entries and PDF streams are
// measured or proved by decoding them, all through inflater_c; zlib's inflate does the
// decoding (the build allows zlib for exactly this).
//
// Contract:
// - Bounded output: decoded bytes are thrown away as they are made (their count and, when
//   asked, their CRC-32 are kept), or appended to the caller's vector up to a limit; a stream
//   that decodes to more is refused (too_long).
// - Bounded work: feed() reads only [from, to) of the file, never past its limit; with a
//   budget it takes no more compressed bytes than the budget holds and counts them off it.
//   Every call takes input or ends: nothing loops in place.
// - Every code, length and distance is checked before use (a code the tables do not hold, a
//   distance before the start of the output, a stored block whose length check fails): the
//   stream is refused (broken) where it breaks, and nothing is read or written outside the
//   buffers.
// - Stops cleanly: once the scan is stopping, feed() returns stopped before reading more.
// - A copy is an independent decoder at the same point of its input, so continuations can be
//   tried from one state; it keeps the original's options (its output vector and budget too).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "calloway/format.h"

struct z_stream_s;

namespace calloway {

enum class inflate_status_e {
    more,      // all of [from, to) taken, the stream goes on
    end,       // the stream ended (a zlib stream with its Adler-32 right)
    broken,    // the data is not a valid stream
    cut,       // the file ended, or could not be read, before the stream did
    too_long,  // it decodes to more than the output limit
    no_budget, // the budget ran out first
    stopped,   // the scan is stopping
};

enum class inflate_framing_e { raw, zlib };

struct inflate_options_s {
    inflate_framing_e framing = inflate_framing_e::raw;
    bool with_crc = false;                  // keep the CRC-32 of the output
    size_t output_chunk = 64 * KiB;         // output made per inflate step
    std::vector<uint8_t>* output = nullptr; // where to keep the output; null: thrown away
    size_t output_limit = 0;                // most bytes output may grow by
    uint64_t* budget = nullptr;             // compressed bytes it may still take; null: no bound
};

class inflater_c {
public:
    static constexpr size_t input_chunk = 256 * KiB;  // compressed bytes per view of the file

    using options_s = inflate_options_s;

    explicit inflater_c(const options_s& options = {});
    inflater_c(const inflater_c& other);
    inflater_c& operator=(const inflater_c&) = delete;
    ~inflater_c();

    // False when zlib could not set up the decoder (out of memory): feed() then refuses.
    bool ok() const { return stream_ != nullptr; }
    uint32_t crc() const { return crc_; }
    uint64_t produced() const { return produced_; }

    // Decodes [from, to) of file. at is where decoding stopped: after the stream (end), at the
    // failing input step (broken), to (more), or the first byte it could not read (cut).
    inflate_status_e feed(source_c& file, uint64_t from, uint64_t to, uint64_t& at);

private:
    struct stream_deleter_s {
        void operator()(z_stream_s* stream) const;
    };
    options_s options_;
    std::unique_ptr<z_stream_s, stream_deleter_s> stream_;
    uint32_t crc_ = 0;
    uint64_t produced_ = 0;
    size_t kept_ = 0;  // bytes appended to options_.output
};

struct inflate_extent_s {
    bool complete = false;  // the stream's final block was reached
    uint64_t consumed = 0;  // compressed bytes, from offset
    uint64_t produced = 0;  // bytes it decodes to
    uint32_t crc = 0;       // CRC-32 of those bytes, when asked for
};

// Decodes the raw deflate stream at offset of the file, reading no further than to.
inflate_extent_s inflate_extent(source_c& file, uint64_t offset, bool with_crc, uint64_t to = UINT64_MAX);

// CRC-32 of the file's bytes [from, to), continuing crc; nothing when they cannot all be read.
std::optional<uint32_t> crc32_of(source_c& file, uint64_t from, uint64_t to, uint32_t crc = 0);

}  // namespace calloway
