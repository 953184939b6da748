#pragma once
// The page that runs the lost-partition search on the chosen drive, shows its progress and the
// partitions found, and writes them into the drive's partition table after the user's Yes.
//
// The list on screen is the page's own copy, replaced only here on the user-interface thread.
// One search at a time: a new request while a search runs (or is still ending) stops the old
// one and starts the new one from the old one's finished(), never by waiting for it here.
#include <QTimer>
#include <QWidget>
#include <optional>

#include "partition/partition_repair.h"
#include "skin/progress_bar.h"
#include "ui_PartitionForm.h"

class page_worker_c;
class partition_model_c;

class partition_window_c : public QWidget, public Ui::PartitionForm {
    Q_OBJECT

public:
    explicit partition_window_c(QWidget* main_window, QWidget* parent = nullptr);
    ~partition_window_c() override;

    // Starts the search on the drive (or queues it behind the one that is ending).
    void start_search(const drive_item_s& drive);
    // Asks a running search to stop (a queued one is dropped).
    void stop_search();
    // A search thread runs, or its end has not been handled yet.
    bool search_running() const { return threads_running_ > 0; }
    // The partition table is being written (on a thread: the drive may hang); Repair and
    // Stop/Start are disabled meanwhile and a new search waits for the end.
    bool repair_running() const;
    // The window is closing: the end of a write is no longer said in a box.
    void quit_pending() { quitting_ = true; }

    // Read access for the flow and tests.
    const QList<partition_item_s>& shown_partitions() const;
    const partition_repair_c& search() const { return search_; }

public slots:
    void on_partition_found();
    void on_thread_finished();
    void on_timer();
    void on_stop_clicked();
    void on_repair_clicked();

signals:
    // The last search thread has ended and no other is queued (the quit routine waits for it).
    void search_ended();
    // The write of the partition table has ended (the quit routine waits for it).
    void repair_ended();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_partitions(const QList<partition_item_s>& partitions);
    void begin(const drive_item_s& drive);
    QString drive_line() const;
    void on_repair_written();

    QWidget* main_window_;
    partition_repair_c search_;
    progress_bar_c bar_;
    QTimer timer_;
    partition_model_c* model_ = nullptr;
    int threads_running_ = 0;               // started and whose finished() is not yet handled
    std::optional<drive_item_s> queued_;    // to start once the running search (or write) has ended
    page_worker_c* repair_ = nullptr;       // writes the partition table
    bool quitting_ = false;
};
