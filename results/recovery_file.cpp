/*
 * Runs one recovery pass on its own thread: prepare copies the ticked rows and resets the
 * counters, run hands them to write_recovery_jobs, and the getters read atomics meanwhile.
 */
#include "results/recovery_file.h"

recovery_file_c::~recovery_file_c() {
    // Asks for a stop and then blocks until run returns, so its members outlive the thread.
    request_stop();
    wait();  // never destroyed while it runs
}

void recovery_file_c::prepare(recovery_base_c* engine, const QString& target, const QList<recovery_item_s>& rows) {
    // Refused while running, as run reads engine_, target_ and jobs_.
    if (isRunning()) return;
    engine_ = engine;
    target_ = target;
    jobs_.clear();
    for (const auto& row : rows)
        if (row.checked) jobs_.push_back({row, {}});
    total_ = static_cast<unsigned>(jobs_.size());
    counts_.written = 0;
    counts_.failed = 0;
    counts_.bytes = 0;
    stop_ = false;
    end_ = recovery_end_e::finished;
    incomplete_.clear();
}

void recovery_file_c::run() {
    recovery_report_s report;
    // Each file not written whole lands in incomplete_; folder failures are ignored.
    report.file_failed = [this](const QString& path, bool) { incomplete_.append(path); };
    report.folder_failed = [](const QString&) {};
    end_ = write_recovery_jobs(engine_, target_, jobs_, [this] { return stop_.load(std::memory_order_relaxed); },
                               counts_, report);
}
