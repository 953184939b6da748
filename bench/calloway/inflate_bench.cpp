// inflate_bench FILE.gz
//
// Speed of the carving library's deflate decoder on the first member of a gzip file, beside a
// plain pass over the same bytes, their CRC-32, and `gzip -dc` of the file, in the same run
// (processor time; the machine is shared, so the clock alone says little).
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "calloway/format.h"
#include "calloway/inflate_stream.h"
#include "calloway/volume_reader.h"
#include "platform/device.h"

namespace {

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Work>
double timed(Work work) {
    double start = cpu_seconds(RUSAGE_SELF);
    work();
    return cpu_seconds(RUSAGE_SELF) - start;
}

// The offset of the deflate data of the member at 0 (header fields as gzip writes them).
uint64_t member_data(calloway::source_c& file) {
    platform::byte_reader head = file.view(0, 10);
    if (!head.has(0, 10) || !head.matches(0, "\x1F\x8B\x08")) return 0;
    uint8_t flags = head.u8(3);
    uint64_t at = 10;
    if (flags & 0x04) at += 2 + file.view(at, 2).u16(0);
    for (uint8_t text_flag : {0x08, 0x10}) {
        if (!(flags & text_flag)) continue;
        auto zero = file.find(std::string_view("\0", 1), at, at + 65536);
        if (!zero) return 0;
        at = *zero + 1;
    }
    return at + ((flags & 0x02) ? 2 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: inflate_bench FILE.gz\n");
        return 2;
    }
    std::string path = argv[1];
    auto device = platform::device_open(path, platform::access_read);
    if (!device) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::atomic<int32_t> stop{0};
    uint64_t size = platform::device_size(device);
    calloway::volume_reader_c volume(device, size, stop);
    calloway::source_c file(volume, 0, size);
    uint64_t data = member_data(file);
    if (data == 0) {
        std::fprintf(stderr, "%s is not a gzip file\n", path.c_str());
        return 1;
    }

    volatile uint64_t sum = 0;  // keeps the pass over the bytes
    double read_time = timed([&] {
        for (uint64_t at = 0; at < size; at += calloway::MiB) {
            platform::byte_reader bytes = file.view(at, calloway::MiB);
            for (size_t i = 0; i < bytes.size(); i += 4096) sum = sum + bytes.data()[i];
        }
    });
    std::optional<uint32_t> crc;
    double crc_time = timed([&] { crc = calloway::crc32_of(file, 0, size); });
    calloway::inflate_extent_s extent;
    double inflate_time = timed([&] { extent = calloway::inflate_extent(file, data, true); });
    double gzip_before = cpu_seconds(RUSAGE_CHILDREN);
    std::string command = "gzip -dc '" + path + "' > /dev/null";
    int gzip_status = std::system(command.c_str());
    double gzip_time = cpu_seconds(RUSAGE_CHILDREN) - gzip_before;

    auto mb_per_s = [](uint64_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0; };
    std::printf("file            %llu bytes, decodes to %llu (stream %s)\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(extent.produced), extent.complete ? "complete" : "BROKEN");
    std::printf("read (views)    %.3f s\n", read_time);
    std::printf("crc32           %.3f s  %8.0f MB/s of input\n", crc_time, mb_per_s(size, crc_time));
    std::printf("inflate + crc   %.3f s  %8.0f MB/s of input, %8.0f MB/s of output\n", inflate_time, mb_per_s(size, inflate_time),
                mb_per_s(extent.produced, inflate_time));
    if (gzip_status == 0)
        std::printf("gzip -dc        %.3f s  %8.0f MB/s of output\n", gzip_time, mb_per_s(extent.produced, gzip_time));
    return extent.complete && crc ? 0 : 1;
}
