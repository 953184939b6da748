#pragma once
// The start-up worker: lists the volumes and the drives and opens the sector device layer on
// its own thread, then sets startup_done and signals init_finished().
#include <QThread>
#include <atomic>
#include <functional>

// 1 once the start-up worker has finished; written by the worker (release), read by the
// user-interface thread (acquire).
extern std::atomic<int> startup_done;

class init_c : public QThread {
    Q_OBJECT
public:
    // steps: the work before startup_done is set; empty means the real start-up steps (tests
    // pass their own).
    explicit init_c(std::function<void()> steps = {}, QObject* parent = nullptr);

signals:
    void init_finished();

protected:
    void run() override;

private:
    std::function<void()> steps;
};

// The real start-up steps: volumes, drives, sector device layer, and which disks could not be opened. The Windows partitioning
// utility step has no Linux counterpart and is not run (a root-run program must never start a
// "diskpart.exe" found on PATH).
void run_startup_steps();
