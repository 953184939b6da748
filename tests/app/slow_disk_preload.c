/* A test instrument, preloaded into the real program: every read of one file (the path in
 * TARNWELL_SLOW_DISK) first waits TARNWELL_SLOW_DISK_MS milliseconds, and the first such read
 * creates the file TARNWELL_SLOW_DISK_MARK. A test then knows that a worker is inside a read of
 * the disk, and that it will stay busy for a while. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int slow_file(int fd) {
    const char* slow = getenv("TARNWELL_SLOW_DISK");
    if (!slow) return 0;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return 0;
    target[length] = 0;
    return strcmp(target, slow) == 0;
}

static void wait_first(int fd) {
    if (!slow_file(fd)) return;
    const char* mark = getenv("TARNWELL_SLOW_DISK_MARK");
    if (mark) {
        int marker = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (marker >= 0) close(marker);
    }
    const char* ms = getenv("TARNWELL_SLOW_DISK_MS");
    usleep((useconds_t)(ms ? atoi(ms) : 50) * 1000u);
}

ssize_t read(int fd, void* buffer, size_t count) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    wait_first(fd);
    return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, void*, size_t, off_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    wait_first(fd);
    return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static ssize_t (*real)(int, void*, size_t, off64_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
    wait_first(fd);
    return real(fd, buffer, count, offset);
}
