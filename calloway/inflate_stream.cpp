/*
 * Decodes deflate data from a file source in bounded steps on top of zlib's inflate. The
 * constructor sets up a raw or zlib-framed stream, and the copy constructor clones a decoder's
 * state with inflateCopy. feed() pulls views of the file, runs inflate into a per-thread scratch
 * buffer, and counts, checksums or keeps each step's output. inflate_extent runs one fresh decoder
 * to the end of a raw stream and reports its sizes, while crc32_of checksums file bytes directly.
 */
#include "calloway/inflate_stream.h"

#include <zlib.h>

#include <algorithm>

namespace calloway {

namespace {

// Where each step's output lands before it is counted, checksummed and kept or dropped: one
// per thread, so that copying a decoder (which the two-piece search does thousands of times)
// allocates no output buffer.
uint8_t* scratch(size_t size) {
    thread_local std::vector<uint8_t> buffer;
    // The buffer only grows, so the pointer stays usable until a later call on this thread asks
    // for a larger size.
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

}  // namespace

void inflater_c::stream_deleter_s::operator()(z_stream_s* stream) const {
    inflateEnd(stream);
    delete stream;
}

inflater_c::inflater_c(const options_s& options) : options_(options) {
    auto* stream = new z_stream{};
    // A negative window size tells zlib to expect raw deflate, with no header and no Adler-32
    // trailer.
    int status = options_.framing == inflate_framing_e::raw ? inflateInit2(stream, -MAX_WBITS) : inflateInit(stream);
    if (status != Z_OK) {
        delete stream;
        // stream_ stays null, so ok() is false and feed() returns broken.
        return;
    }
    stream_.reset(stream);
}

inflater_c::inflater_c(const inflater_c& other)
    : options_(other.options_), crc_(other.crc_), produced_(other.produced_), kept_(other.kept_) {
    // A decoder that never got a stream makes a copy that has none either.
    if (!other.stream_) return;
    auto* stream = new z_stream{};
    // inflateCopy duplicates the window and state, so the copy and the original can be fed
    // different continuations.
    if (inflateCopy(stream, other.stream_.get()) != Z_OK) {
        delete stream;
        return;
    }
    stream_.reset(stream);
}

inflater_c::~inflater_c() = default;

inflate_status_e inflater_c::feed(source_c& file, uint64_t from, uint64_t to, uint64_t& at) {
    at = from;
    if (!stream_) return inflate_status_e::broken;
    z_stream& stream = *stream_;
    // A zero or tiny output_chunk is raised to 1 KiB.
    const size_t chunk = std::max<size_t>(options_.output_chunk, 1 * KiB);
    uint8_t* output = scratch(chunk);
    while (at < to) {
        if (file.stopping()) return inflate_status_e::stopped;
        uint64_t want = std::min<uint64_t>(to - at, input_chunk);
        if (options_.budget) {
            // With a budget, an empty one ends the call before any read, and each view is cut down
            // to what is left.
            if (*options_.budget == 0) return inflate_status_e::no_budget;
            want = std::min(want, *options_.budget);
        }
        platform::byte_reader input = file.view(at, static_cast<size_t>(want));
        // An empty view means the file could not give these bytes; at is left on the first of
        // them.
        if (input.size() == 0) return inflate_status_e::cut;
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        int status = Z_OK;
        while (stream.avail_in > 0 && status == Z_OK) {
            stream.next_out = output;
            stream.avail_out = static_cast<uInt>(chunk);
            status = inflate(&stream, Z_NO_FLUSH);
            size_t made = chunk - stream.avail_out;
            if (made == 0) continue;
            if (options_.with_crc) crc_ = static_cast<uint32_t>(crc32_z(crc_, output, made));
            produced_ += made;
            if (options_.output) {
                // kept_ never exceeds output_limit, so the subtraction cannot wrap. For example,
                // with a limit of 100, kept_ of 90 and made of 20, 20 > 10 gives too_long. That
                // step's bytes are already in produced_ and crc_.
                if (made > options_.output_limit - kept_) return inflate_status_e::too_long;
                options_.output->insert(options_.output->end(), output, output + made);
                kept_ += made;
            }
        }
        uint64_t taken = input.size() - stream.avail_in;
        // The budget is reduced only by compressed bytes inflate actually took, clamped at zero.
        if (options_.budget) *options_.budget -= std::min(*options_.budget, taken);
        at += taken;
        // at counts only the consumed input, so here it lies just past the stream's last byte.
        if (status == Z_STREAM_END) return inflate_status_e::end;
        // Damage, or input left that the decoder would not take, which would loop forever.
        if ((status != Z_OK && status != Z_BUF_ERROR) || taken == 0 || stream.avail_in > 0) return inflate_status_e::broken;
    }
    // All of [from, to) was taken without the stream ending.
    return inflate_status_e::more;
}

inflate_extent_s inflate_extent(source_c& file, uint64_t offset, bool with_crc, uint64_t to) {
    inflate_extent_s result;
    inflater_c inflater({.with_crc = with_crc});
    uint64_t at = offset;
    // Any result but end leaves complete false and every count zero.
    if (inflater.feed(file, offset, to, at) != inflate_status_e::end) return result;
    result.complete = true;
    result.consumed = at - offset;
    result.produced = inflater.produced();
    result.crc = inflater.crc();
    return result;
}

std::optional<uint32_t> crc32_of(source_c& file, uint64_t from, uint64_t to, uint32_t crc) {
    while (from < to) {
        // The range is read in views of at most 1 MiB, and each view's bytes continue the running
        // CRC.
        platform::byte_reader bytes = file.view(from, static_cast<size_t>(std::min<uint64_t>(to - from, MiB)));
        if (bytes.size() == 0) return std::nullopt;
        crc = static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
        from += bytes.size();
    }
    return crc;
}

}  // namespace calloway
