#pragma once
// The recovery worker: writes the ticked rows into the chosen folder on a thread of its own.
// It works on a copy of the ticked rows taken when it starts, so the page may rebuild or sort
// its rows meanwhile; the page must not reset the engine while it runs. Its end reaches the
// page through the thread's own finished signal (queued to the page's thread).
#include <QString>
#include <QThread>
#include <atomic>
#include <vector>

#include "results/recovery_writer.h"

class recovery_file_c : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    ~recovery_file_c() override;

    // Only while not running: the engine, the target folder and the rows (the ticked ones are kept).
    void prepare(recovery_base_c* engine, const QString& target, const QList<recovery_item_s>& rows);

    // Stop after the current file; a file cut short is removed.
    void request_stop() { stop_.store(true, std::memory_order_relaxed); }

    unsigned total() const { return total_.load(std::memory_order_relaxed); }
    unsigned written() const { return counts_.written.load(std::memory_order_relaxed); }
    unsigned failed() const { return counts_.failed.load(std::memory_order_relaxed); }
    unsigned done() const { return written() + failed(); }
    bool stopped() const { return end_.load(std::memory_order_relaxed) == recovery_end_e::stopped; }
    const QString& target() const { return target_; }
    // Paths of the files that could not be written whole (read after the end).
    const QStringList& incomplete() const { return incomplete_; }

protected:
    void run() override;

private:
    recovery_base_c* engine_ = nullptr;
    QString target_;
    std::vector<recovery_job_s> jobs_;
    std::atomic<unsigned> total_{0};
    recovery_counts_s counts_;
    std::atomic<bool> stop_{false};
    std::atomic<recovery_end_e> end_{recovery_end_e::finished};
    QStringList incomplete_;
};
