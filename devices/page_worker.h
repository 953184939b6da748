#pragma once
// One job at a time on a thread of its own, for page work that touches disks (a refresh of a
// list): the user-interface thread never waits on a disk. The job's result comes back on the
// owner's thread through `done`.
#include <QObject>
#include <functional>

class QThread;

class page_worker_c : public QObject {
    Q_OBJECT

public:
    explicit page_worker_c(QObject* parent = nullptr);
    // Waits for a job that still runs: its thread is never destroyed while it runs. The program
    // waits for ended() with its event loop running before it gets here.
    ~page_worker_c() override;

    // True from start() until `done` has run.
    bool running() const { return thread_ != nullptr; }
    // Runs job on the worker's thread, then done on this object's thread. False (and nothing
    // runs) while an earlier job has not ended.
    bool start(std::function<void()> job, std::function<void()> done);

signals:
    void ended();

private:
    void finish();

    QThread* thread_ = nullptr;
    std::function<void()> done_;
};
