/*
 * Creates, writes and finishes the program's output files with POSIX calls, keeping each object's
 * first errno and copying it into a per-thread last error. An output_file_c is opened by create or
 * create_replacing, filled with write, write_at and set_size, then ended by commit or discard.
 * create_replacing writes to a uniquely named temporary file beside the target, and commit syncs
 * it and renames it into place. Every creation first passes the test write gate. It then records
 * the new file's device and inode for this thread, so remove_if_created deletes only that file,
 * and hands the file to the invoking user.
 */
#include "platform/output_file.h"
#include "platform/disk_settings.h"
#include "platform/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Applied before the umask; a replacement gets this mode, not the mode of the file it replaces.
constexpr mode_t file_mode = 0644;
// O_EXCL makes any existing name fail with EEXIST, and O_NOFOLLOW refuses a symbolic link as the
// last component, so no existing object is opened for writing.
constexpr int create_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t name_bytes_limit = 255;
// A dot part longer than this counts as part of the stem, so the number goes after the whole name.
constexpr size_t extension_bytes_limit = 32;

// Set by fail() and by append_to_file; thread_local, so concurrent threads never see each other's
// failures.
thread_local int last_error = 0;

// The file this thread created last, by identity: removing it later must not hit a file that
// has taken its name since.
struct created_s {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};
// Overwritten by each successful creation on this thread, so only the newest file can be removed.
thread_local created_s last_created;

// Shared by all threads, so two replacements of one path in this process never pick the same
// temporary name.
std::atomic<unsigned> temporary_counter{0};

// Waits at a closed test gate for the file's folder, then retries the open after signals; returns
// -1 with errno set on failure.
int open_new(const std::string& path) {
    detail::pass_write_gate(path);
    int fd;
    do {
        fd = ::open(path.c_str(), create_flags, file_mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// When fstat fails the earlier record stays, and remove_if_created then refuses this file.
void remember_created(const std::string& path, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    last_created = {path, info.st_dev, info.st_ino};
}

// Drops whole UTF-8 characters from the end of stem until stem + tail fits a file name.
std::string fit(std::string stem, const std::string& tail) {
    // Example: with tail " (2).txt" (8 bytes) and a 300-byte ASCII stem, bytes come off until the
    // stem is 247 bytes. Continuation bytes (10xxxxxx) go first and then their lead byte, so a
    // character is never split.
    while (!stem.empty() && stem.size() + tail.size() > name_bytes_limit) {
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
        if (!stem.empty()) stem.pop_back();
    }
    return stem + tail;
}

// Makes the rename done by commit durable; commit does not act on the result.
bool fsync_folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a" gives "/", "x/y/a" gives "x/y".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

}  // namespace

std::string output_reason(int error) {
    return error ? std::strerror(error) : "unknown error";
}

int last_output_error() {
    return last_error;
}

void clear_output_error() {
    last_error = 0;
}

output_file_c::~output_file_c() {
    close_quietly();
}

// Keeps only the first failure, turning 0 into EIO so a failed object never reports 0, but
// republishes it to last_error on every call. Always returns false, so callers can write "return
// fail(...)".
bool output_file_c::fail(int error) {
    if (error_ == 0) error_ = error ? error : EIO;
    last_error = error_;
    return false;
}

void output_file_c::close_quietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Resets every field so one object can be reused; a file still open is closed without a commit and
// left as it is.
bool output_file_c::create(const std::string& path) {
    close_quietly();
    error_ = 0;
    end_ = 0;
    path_ = path;
    temporary_.clear();
    fd_ = open_new(path);
    // errno from open, such as EEXIST, which create_free relies on to move to the next name.
    if (fd_ < 0) return fail(errno);
    remember_created(path, fd_);
    hand_over_file(fd_, path);
    return true;
}

bool output_file_c::create_replacing(const std::string& path) {
    close_quietly();
    error_ = 0;
    end_ = 0;
    path_ = path;
    // Up to 100 names are tried, moving on only while the name is taken, e.g.
    // "out.bin.part1234-0", then "out.bin.part1234-1".
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
        fd_ = open_new(temporary_);
        if (fd_ >= 0) {
            remember_created(temporary_, fd_);
            // Ownership is judged by the target's folder, which is also the temporary file's
            // folder.
            hand_over_file(fd_, path);
            return true;
        }
        if (errno != EEXIST) break;
    }
    int error = errno;
    temporary_.clear();
    return fail(error);
}

// end_ advances only after the whole write succeeds, so a failed append leaves the position
// unchanged.
bool output_file_c::write(const void* data, size_t length) {
    if (!write_at(end_, data, length)) return false;
    end_ += length;
    return true;
}

// pwrite leaves the descriptor's offset alone, so write and write_at can be mixed. Once any call
// has failed, every later write returns false without writing. A pwrite that returns 0 counts as a
// full disk.
bool output_file_c::write_at(uint64_t offset, const void* data, size_t length) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // The offset must fit the signed off_t that pwrite takes.
        if (offset > static_cast<uint64_t>(LLONG_MAX)) return fail(EFBIG);
        ssize_t n = ::pwrite(fd_, bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) return fail(ENOSPC);
        bytes += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Can shrink or extend the file; the append position end_ is not moved.
bool output_file_c::set_size(uint64_t size) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    if (size > static_cast<uint64_t>(LLONG_MAX)) return fail(EFBIG);
    int result;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 || fail(errno);
}

// The descriptor is closed even after an earlier failure. EINVAL from fsync (a file that cannot be
// synced) and EINTR from close do not count as failures. A second commit returns false, because
// fd_ is then -1.
bool output_file_c::commit() {
    if (fd_ < 0) return error_ ? false : fail(EBADF);
    if (!error_ && ::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) fail(errno);
    if (error_) return false;
    if (temporary_.empty()) return true;
    // When the rename fails, the temporary file stays under its ".part" name and temporary_ still
    // names it, so discard can remove it.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    fsync_folder_of(path_);
    return true;
}

void output_file_c::discard() {
    close_quietly();
    // The file is removed only while it is still this thread's last created file with the same
    // device and inode; otherwise it stays.
    remove_if_created(temporary_.empty() ? path_ : temporary_);
    temporary_.clear();
}

// Examples: ("dir/a.txt", 3) gives "dir/a (3).txt"; ".bashrc" gives ".bashrc (2)" because a
// leading dot is no extension; "a.tar.gz" gives "a.tar (2).gz".
std::string numbered_path(const std::string& path, unsigned n) {
    if (n < 2) return path;
    size_t slash = path.rfind('/');
    size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(name_at);
    size_t dot = name.rfind('.');
    std::string stem = name, extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= extension_bytes_limit) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    return path.substr(0, name_at) + fit(stem, " (" + std::to_string(n) + ")" + extension);
}

// taken is asked first, so a name handed out earlier is skipped without touching the disk. Only
// EEXIST moves on to the next number; any other failure ends the search.
bool create_free(const std::string& path, output_file_c& out, const std::function<bool(const std::string&)>& taken) {
    for (unsigned n = 1; n < UINT_MAX; ++n) {
        std::string candidate = numbered_path(path, n);
        if (taken && taken(candidate)) continue;
        if (out.create(candidate)) return true;
        if (out.error() != EEXIST) return false;
    }
    return false;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool remove_if_created(const std::string& path) {
    // The record is matched by path string, then by type, device and inode, so a file that took
    // the name since is left alone. The record is cleared before the unlink, so the same path is
    // not removed twice.
    if (path.empty() || path != last_created.path) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != last_created.device ||
        info.st_ino != last_created.inode)
        return false;
    last_created = {};
    return ::unlink(path.c_str()) == 0;
}

// O_APPEND puts each write at the current end. O_NONBLOCK makes a FIFO without a reader fail at
// once instead of blocking.
bool append_to_file(const std::string& path, const std::string& text) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, file_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        last_error = errno;
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);  // a FIFO or device there is no log
    if (!ok) last_error = EINVAL;
    const char* bytes = text.data();
    size_t length = text.size();
    while (ok && length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            last_error = n < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

// stat follows links, so a link to a folder counts as a folder. The probe goes through
// create_replacing, so an existing probe name is never touched. A trailing slash is dropped,
// except for "/".
bool folder_writable(const std::string& folder, std::string& reason) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        reason = output_reason(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = output_reason(ENOTDIR);
        return false;
    }
    std::string base = folder;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    output_file_c probe;
    if (!probe.create_replacing(base + "/.tarnwell-probe")) {
        reason = output_reason(probe.error());
        return false;
    }
    probe.discard();
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    // stat follows links on both paths, so a link and its target count as one file.
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// "/" is appended to the folder so that "/data" does not hold "/database". A path equal to the
// folder counts as inside. With folder "/" every path matches. realpath allocates both strings,
// and they are freed here.
bool folder_holds(const std::string& folder, const std::string& path) {
    char* resolved_folder = ::realpath(folder.c_str(), nullptr);
    char* resolved_path = ::realpath(path.c_str(), nullptr);
    bool inside = false;
    if (resolved_folder && resolved_path) {
        std::string f = resolved_folder, p = resolved_path;
        if (f.size() > 1) f += '/';
        inside = p.compare(0, f.size(), f) == 0 || p + "/" == f;
    }
    std::free(resolved_folder);
    std::free(resolved_path);
    return inside;
}

}  // namespace platform
