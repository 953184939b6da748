/*
 * Runs the start-up work on a QThread (by default the volume, drive and disk steps), then sets
 * startup_done and emits init_finished.
 */
#include "app/init.h"

#include "devices/drive_list.h"
#include "devices/refused_disks.h"
#include "devices/volume_list.h"
#include "disk/sector_device.h"

std::atomic<int> startup_done{0};

init_c::init_c(std::function<void()> s, QObject* parent) : QThread(parent), steps(std::move(s)) {}

void run_startup_steps() {
    enumerate_volumes();
    enumerate_drives();
    drive_table_open();  // no drive opened changes nothing here
    publish_disk_check(check_disks());
}

void init_c::run() {
    if (steps) steps();
    else run_startup_steps();
    // Stored before the emit, so any handler of init_finished already reads 1.
    startup_done.store(1, std::memory_order_release);
    emit init_finished();
}
