#include "results/recovery_window.h"

recovery_window_c::recovery_window_c(QWidget* main_window_, QWidget* parent) : QWidget(parent), main_window(main_window_) {
    setupUi(this);
}

int recovery_window_c::scan_volume(const volume_item_s&, bool) { return -1; }
int recovery_window_c::open_scan_file() { return -1; }
void recovery_window_c::abandon_scan() {}
void recovery_window_c::clear_results() {}
bool recovery_window_c::scan_running() const { return false; }
bool recovery_window_c::recovery_running() const { return false; }
void recovery_window_c::warn_recovery_running() {}
void recovery_window_c::shutdown() {}
