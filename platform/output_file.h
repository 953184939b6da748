#pragma once
// Every file the program writes (recovered files, scan files, logs, backups) goes through here.
// A new file is only ever created, never opened where a name already exists and never through
// a symbolic link, so nothing the user had is changed: not an earlier file, not the far end of a
// hard link, not a disk image, and a FIFO cannot stall a run. A file is replaced only on purpose,
// through a temporary file renamed into place. Only files this process created are removed.
//
// Failures keep the system's reason (errno); output_reason() says it in words, once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The words for a failure: "No space left on device", "Permission denied", ...
std::string output_reason(int error);

// The reason of the last failed output call on this thread (0 after clear_output_error()).
// Lets a caller that only gets a result code from an engine or library learn why.
int last_output_error();
void clear_output_error();

class output_file_c {
public:
    output_file_c() = default;
    // Closes the file. A file neither committed nor discarded stays as far as it got.
    ~output_file_c();
    output_file_c(const output_file_c&) = delete;
    output_file_c& operator=(const output_file_c&) = delete;

    // Creates a new file (O_CREAT|O_EXCL|O_NOFOLLOW). False, with EEXIST, when the name is taken.
    bool create(const std::string& path);
    // Creates a temporary file beside path; commit() renames it onto path, replacing what is
    // there. Whatever fails, path keeps its old content.
    bool create_replacing(const std::string& path);

    bool is_open() const { return fd_ >= 0; }
    // The path the file has (or will have after commit).
    const std::string& path() const { return path_; }
    // First failure's errno, 0 when none.
    int error() const { return error_; }

    // Appends at the current position; retries after signals and short writes.
    bool write(const void* data, size_t length);
    // Writes at an offset; ranges never written are holes that read as zeros.
    bool write_at(uint64_t offset, const void* data, size_t length);
    // Sets the length (a hole at the end takes no space).
    bool set_size(uint64_t size);
    // Flushes to the medium, closes and (for a replacement) renames into place. True only when
    // every write, the flush, the close and the rename succeeded; a failure leaves the file.
    bool commit();
    // Closes and removes the file this object created (the temporary file of a replacement).
    void discard();

private:
    bool fail(int error);
    void close_quietly();

    int fd_ = -1;
    int error_ = 0;
    uint64_t end_ = 0;  // where write() appends
    std::string path_;
    std::string temporary_;  // set for a replacement
};

// path itself, or with n >= 2 the same name numbered: "a.txt" -> "a (2).txt", "a (3).txt", kept
// within 255 bytes (the stem is shortened, never the number or a short extension).
std::string numbered_path(const std::string& path, unsigned n);

// Creates the first free one of path, "path (2)", "path (3)", ...: free means no file of that
// name exists and taken(candidate) is false (names handed out earlier in the run). The path
// chosen is out.path(). False when creating fails for any reason but a taken name.
bool create_free(const std::string& path, output_file_c& out,
                 const std::function<bool(const std::string&)>& taken = {});

// Something (file, folder, link, FIFO) of that name exists.
bool path_exists(const std::string& path);

// Removes path only when it is the file this thread created last: the file a stopped run was
// writing, never a file that was there before.
bool remove_if_created(const std::string& path);

// Appends text to a log, creating it when missing; never through a symbolic link.
bool append_to_file(const std::string& path, const std::string& text);

// New files can be made in folder (a probe file is created and removed); reason when not.
bool folder_writable(const std::string& folder, std::string& reason);

// Both paths exist and are one file (same device and inode, links followed).
bool same_file(const std::string& a, const std::string& b);

// path lies inside folder (at any depth) once both are resolved; false when either is missing.
bool folder_holds(const std::string& folder, const std::string& path);

}  // namespace platform
