#pragma once
// Operations of the screenshot driver: each brings the main window into a state worth a
// picture. A page adds its own in a file of its own (operations_PAGE.cpp, listed in
// CMakeLists.txt) with TARNWELL_SCREENSHOT_OPERATION.
#include <QString>
#include <functional>
#include <vector>

class main_window_c;

struct screenshot_operation_s {
    const char* name;
    const char* help;
    // Runs on the user-interface thread after start-up has finished; may start timers or
    // open menus and return, the driver waits before it takes the picture.
    std::function<void(main_window_c&)> run;
};

std::vector<screenshot_operation_s>& screenshot_operations();

struct screenshot_operation_registration {
    explicit screenshot_operation_registration(screenshot_operation_s op) {
        screenshot_operations().push_back(std::move(op));
    }
};

#define TARNWELL_SCREENSHOT_CONCAT2(a, b) a##b
#define TARNWELL_SCREENSHOT_CONCAT(a, b) TARNWELL_SCREENSHOT_CONCAT2(a, b)
#define TARNWELL_SCREENSHOT_OPERATION(name, help, body)                                                  \
    static screenshot_operation_registration TARNWELL_SCREENSHOT_CONCAT(screenshot_op_, __LINE__)(      \
        screenshot_operation_s{name, help, body})
