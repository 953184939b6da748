#pragma once
// Runs an engine's readability check on a thread of its own: the check reads the disk, and a
// disk that hangs in a read must never freeze the window that asked.
#include <QThread>
#include <string>

#include "devices/volume_list.h"
#include "results/engine_table.h"

class volume_check_c : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    ~volume_check_c() override { wait(); }

    // Only while not running.
    void prepare(const engine_entry_s* entry, const volume_item_s& volume);

    // Read after the thread has ended.
    const engine_entry_s* entry() const { return entry_; }
    bool readable() const { return readable_; }
    const std::string& error() const { return error_; }

protected:
    void run() override;

private:
    const engine_entry_s* entry_ = nullptr;
    volume_item_s volume_;
    bool readable_ = false;
    std::string error_;
};
