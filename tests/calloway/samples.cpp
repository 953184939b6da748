/*
 * Gives the tests one shared list of samples and the small helpers the builders use. all() fills a
 * function-local static on its first call by running the four family builders in a fixed order, so
 * every later call and every named() lookup sees the same entries at the same addresses; named()
 * scans that list and returns the first match.
 */
#include "tests/calloway/samples.h"

#include <zlib.h>

#include <cstdlib>
#include <random>

namespace samples {

bytes noise(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    bytes out(count);
    for (auto& b : out) b = static_cast<uint8_t>(generator());
    return out;
}

uint32_t crc32_of(const bytes& data, size_t offset, size_t length) {
    // SIZE_MAX, the header's default, stands for everything from offset to the end of data.
    if (length == SIZE_MAX) length = data.size() - offset;
    return static_cast<uint32_t>(crc32(0, data.data() + offset, static_cast<uInt>(length)));
}

bytes deflate_raw(const bytes& data) {
    return deflate_with(data, 9, -15);
}

bytes deflate_with(const bytes& data, int level, int window_bits, int strategy) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy);
    bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Only what the single Z_FINISH call wrote is kept.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::vector<sample_s>& all() {
    static const std::vector<sample_s> list = [] {
        std::vector<sample_s> out;
        add_pictures(out);
        add_archives(out);
        add_media(out);
        add_documents(out);
        return out;
    }();
    return list;
}

const sample_s& named(const std::string& name) {
    for (const sample_s& sample : all())
        if (sample.name == name) return sample;
    std::abort();
}

}  // namespace samples
