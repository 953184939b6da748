/*
 * Lists the folders searched for the program's data files, built from the current folder and the
 * executable's location read from /proc. Returns the first regular file of a given name found in
 * them.
 */
#include "platform/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace platform {
namespace {

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // A file directly under the root gets "/" as its parent. A name with no slash gets "".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string executable_folder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return parent_of(std::string(buffer, static_cast<size_t>(length)));
}

std::vector<std::string> data_folders() {
    std::vector<std::string> folders{"."};
    std::string folder = executable_folder();
    if (!folder.empty()) {
        folders.push_back(folder);
        // bin/quenmark -> share/tarnwell; the package installs the data files there.
        std::string prefix = parent_of(folder);
        // When the prefix is "/", the leading part is dropped, so the result starts "/share/" and
        // never "//share/".
        folders.push_back((prefix == "/" ? std::string() : prefix) + "/share/tarnwell");
    }
    return folders;
}

std::string find_data_file(const std::string& name) {
    // Names containing a slash are refused, so a lookup stays inside the searched folders.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const auto& folder : data_folders()) {
        std::string path = folder + "/" + name;
        if (is_regular_file(path)) return path;
    }
    return {};
}

}  // namespace platform
