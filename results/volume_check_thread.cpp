/*
 * prepare resets the last result; run fills readable_ and error_ from the entry's check.
 */
#include "results/volume_check_thread.h"

void volume_check_c::prepare(const engine_entry_s* entry, const volume_item_s& volume) {
    entry_ = entry;
    volume_ = volume;
    readable_ = false;
    error_.clear();
}

void volume_check_c::run() {
    readable_ = entry_->readable(volume_, error_);
}
