#pragma once
// Where the program's own data files are found ("language.ini", "Tarnwell.conf", the help page):
// the current folder first (a copy there overrides the shipped one), then the folder of the
// executable (the build folder), then the installed data folder share/tarnwell/ beside the
// executable's prefix. Plain C++: the command-line tool and the window use the same order, and
// it works before any application object exists.
#include <string>
#include <vector>

namespace platform {

// The folder of the running executable, from /proc/self/exe; "" when it cannot be read.
std::string executable_folder();

// The folders searched, in order: ".", the executable's folder, <prefix>/share/tarnwell.
std::vector<std::string> data_folders();

// The first existing regular file of that name in data_folders(); "" when there is none.
std::string find_data_file(const std::string& name);

}  // namespace platform
