// The scan file: a 256-byte header holding the volume path, then the carved entries as 32-byte
// little-endian records. Saved as a new file, or on purpose over an old one through a temporary
// file and a rename, so a failed save never destroys an earlier good one; read whole and checked
// before it replaces anything.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "engines/raw_recovery.h"
#include "platform/byte_reader.h"
#include "platform/output_file.h"

namespace {

constexpr size_t header_size = 256;
constexpr size_t entry_size = 32;
constexpr size_t piece_entries = 2048;  // 64 KiB per read
// Written after the volume path of a scan that was stopped before it covered the volume.
constexpr char stopped_mark[] = "stopped";

bool read_all(int fd, uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::read(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void encode_entry(const carved_entry_s& entry, uint8_t* out) {
    platform::put_le(out, entry.ordinal, 8);
    platform::put_le(out + 8, static_cast<uint64_t>(entry.offset), 8);
    platform::put_le(out + 16, entry.length, 8);
    std::memcpy(out + 24, entry.type.data(), 8);
}

carved_entry_s decode_entry(const platform::byte_reader& bytes) {
    carved_entry_s entry;
    entry.ordinal = bytes.u64(0);
    entry.offset = static_cast<int64_t>(bytes.u64(8));
    entry.length = bytes.u64(16);
    std::memcpy(entry.type.data(), bytes.data() + 24, 8);
    return entry;
}

class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::vector<uint8_t> raw_recovery_c::scan_file_bytes() const {
    if (volume_path_.size() > header_size - 1 || entries_.empty()) return {};
    if (scan_stopped_ && volume_path_.size() + 1 + sizeof stopped_mark > header_size) return {};
    std::vector<uint8_t> bytes(header_size + entries_.size() * entry_size, 0);
    std::memcpy(bytes.data(), volume_path_.data(), volume_path_.size());
    // After the path's terminating zero, where readers that do not know the mark never look.
    if (scan_stopped_) std::memcpy(bytes.data() + volume_path_.size() + 1, stopped_mark, sizeof stopped_mark);
    for (size_t i = 0; i < entries_.size(); ++i) encode_entry(entries_[i], bytes.data() + header_size + i * entry_size);
    return bytes;
}

int raw_recovery_c::write_scan_bytes(const std::vector<uint8_t>& bytes, const std::string& path, save_mode_e mode) {
    if (bytes.empty()) return -1;
    platform::output_file_c file;
    bool opened = mode == save_replace ? file.create_replacing(path) : file.create(path);
    if (!opened) return -1;
    if (!file.write(bytes.data(), bytes.size()) || !file.commit()) {
        file.discard();
        return -1;
    }
    return 0;
}

int raw_recovery_c::write_scan_file(const std::string& path, save_mode_e mode) {
    return write_scan_bytes(scan_file_bytes(), path, mode);
}

std::string raw_recovery_c::read_scan_file(const std::string& path) {
    // Non-blocking so that a FIFO given as the file is refused below instead of waiting for a writer.
    fd_guard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    uint8_t header[header_size];
    if (!read_all(fd.get(), header, header_size)) return {};
    const void* end = std::memchr(header, 0, header_size);
    if (!end || end == header) return {};  // no terminating zero byte, or no volume at all
    std::string volume(reinterpret_cast<const char*>(header), static_cast<const uint8_t*>(end) - header);
    const size_t mark_at = volume.size() + 1;
    const bool stopped = mark_at + sizeof stopped_mark <= header_size &&
                         std::memcmp(header + mark_at, stopped_mark, sizeof stopped_mark) == 0;

    if (info.st_size < static_cast<off_t>(header_size + entry_size)) return {};
    uint64_t body = static_cast<uint64_t>(info.st_size) - header_size;
    if (body % entry_size != 0 || body / entry_size > scan_file_entry_limit) return {};

    // Read in pieces and checked as they come: a crafted file of gigabytes is refused at its
    // first bad entry, and memory grows only with the entries that passed.
    std::vector<carved_entry_s> loaded;
    std::vector<uint8_t> piece(piece_entries * entry_size);
    for (uint64_t done = 0, total = body / entry_size; done < total;) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(piece_entries, total - done));
        if (!read_all(fd.get(), piece.data(), count * entry_size)) return {};
        for (size_t i = 0; i < count; ++i, ++done) {
            carved_entry_s entry = decode_entry(platform::byte_reader(piece.data() + i * entry_size, entry_size));
            // A wrong ordinal would make a row name and extract another entry, or none.
            if (entry.ordinal != done || entry.offset < 0 ||
                entry.length > static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(entry.offset))
                return {};
            loaded.push_back(entry);
        }
    }
    entries_ = std::move(loaded);
    type_map_.clear();
    for (const auto& entry : entries_) type_map_.append(entry.type_text(), entry.ordinal);
    volume_path_ = volume;
    scan_stopped_ = stopped;
    return volume;
}

void raw_recovery_c::take_scan_file(raw_recovery_c& loaded) {
    entries_ = std::move(loaded.entries_);
    type_map_ = std::move(loaded.type_map_);
    volume_path_ = std::move(loaded.volume_path_);
    scan_stopped_ = loaded.scan_stopped_;
    loaded.entries_.clear();
    loaded.type_map_.clear();
    loaded.volume_path_.clear();
}
