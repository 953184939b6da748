#pragma once
// The recovery page: scans the chosen volume with the engine that reads it (or the deep scan),
// shows progress, then the folder tree and file table; previews a clicked file; recovers the
// ticked files on a worker thread; saves and reopens deep-scan results.
//
// Threads: the page never waits on an engine, the worker or a disk on its own thread. An engine
// thread that is still ending (stopped, maybe held in a slow read) is never met by a new scan, a
// scan-file load or the window's end: those wait for its end to be handled and then go on.
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/volume_list.h"
#include "engines/recovery_base.h"
#include "results/engine_table.h"
#include "ui_RecoveryForm.h"

class MyHeaderView;
class MyQTableView;
class QMovie;
class TreeModel;
class progress_bar_c;
class recovery_file_c;
class recovery_model_c;
class page_worker_c;
class volume_check_c;
class raw_recovery_c;

class recovery_window_c : public QWidget, private Ui::RecoveryForm {
    Q_OBJECT
public:
    explicit recovery_window_c(QWidget* main_window, QWidget* parent = nullptr);
    ~recovery_window_c() override;

    // 0: the scan started (or waits for the previous engine's end); the volume's readability is
    // checked on a thread first, and an unreadable volume is said then (the page then asks the
    // main window to go back). -1: refused at once (a normal scan of a volume it cannot read, a
    // recovery running), already said why.
    int scan_volume(const volume_item_s& volume, bool deep);
    // 0: a scan file is being read on a thread (or waits as above); a file that cannot be shown is
    // said when the read ends (the page then asks the main window to go back home). -1:
    // cancelled, or a recovery running (said).
    int open_scan_file();
    void abandon_scan();
    void clear_results();
    bool scan_running() const { return scan_running_; }
    bool recovery_running() const;
    void warn_recovery_running();
    // Stops the engine and the worker and returns once both have ended, keeping the event loop
    // running meanwhile.
    void shutdown();

    // Writes one row of the active engine into the folder; 0 written. written_path, when given,
    // receives the file's path.
    int extract_item(const QString& folder, const recovery_item_s& row, QString* written_path = nullptr);

    // What tests look at.
    const QList<recovery_item_s>& result_rows() const { return result_rows_; }
    TreeModel* tree_model() const { return tree_model_; }
    MyQTableView* table_view() const { return table_view_; }
    MyHeaderView* header() const { return header_; }
    engine_kind_e engine_kind() const { return engine_kind_; }
    recovery_base_c* active_engine() const { return active_; }
    int end_handlings() const { return end_handlings_; }
    bool preview_shown() const { return preview_shown_; }
    QString preview_path() const { return preview_path_; }
    const QString& preview_text() const { return preview_text_; }
    const QImage& preview_image() const { return preview_image_; }
    recovery_file_c* worker() const { return worker_; }
    // The recovery folder's checks before a recovery, and the writing of a scan file: both on a
    // thread, the button that asked disabled meanwhile.
    bool folder_check_running() const;
    bool save_running() const;
    double bar_value() const;
    QString progress_text() const;

private slots:
    void on_timer();
    void on_thread_finished();
    void on_tree_clicked(const QModelIndex& index);
    void on_list_clicked(const QModelIndex& index);
    void on_recovery_clicked();
    void on_stop_clicked();
    void on_pause_clicked();
    void on_save_result_clicked();
    void on_check_all(const bool& value);
    void on_sort_column(int column);
    void on_worker_finished();
    void on_check_finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    recovery_base_c* engine_of(engine_kind_e kind) const;
    raw_recovery_c* deep_engine() const;
    // Makes the engine active and starts its thread (the volume and mode are the page's).
    void start_engine(const engine_entry_s* entry);
    // Checks on a thread that the volume reads, then starts the engine (or says why not).
    void check_then_scan(const engine_entry_s* entry);
    void end_without_scan();
    // Runs what waits for the ending work (true), or nothing is waiting (false).
    bool run_after_end();
    // Work done on a thread (the volume check, a scan file's read) ends without a scan when the
    // page was left or another scan asked for meanwhile: true, and what waits has run.
    bool end_if_abandoned();
    // When an engine thread is still ending, stops it for good and runs next after its end has
    // been handled (true); else false and the caller goes on at once.
    bool after_ending_engine(std::function<void()> next);
    int restart_scan();
    // The end of a scan or of a scan-file load; stop_code as the engine's.
    void handle_end(int stop_code);
    void offer_deep_scan(int run);
    void say_scan_failure(int run, const QString& failure);
    void read_then_load(const QString& path);
    void on_scan_file_read(const QString& path, raw_recovery_c& loaded, const std::string& header);
    void check_folder_then_recover(const QString& folder);
    // After the folder's checks (problem: why it is refused; on_volume: it lies on the scanned
    // volume), for the results of run.
    void recover_into(const QString& folder, const QString& problem, bool on_volume, int run);
    void reset_engine(recovery_base_c* engine);

    void reset_tree();
    void reset_rows();
    void set_rows_model();
    bool build_result_tree();
    void fill_rows(int node);
    void clear_preview();
    void show_preview(const recovery_item_s& row);
    void draw_preview(QPainter& painter);
    void draw_texts(QPainter& painter);

    QWidget* main_window_;
    bool deep_ = false;
    volume_item_s volume_;
    std::vector<std::unique_ptr<recovery_base_c>> engines_;  // one per engine table entry
    recovery_stop_c idle_engine_;
    recovery_base_c* active_ = &idle_engine_;
    MyQTableView* table_view_ = nullptr;
    TreeModel* tree_model_ = nullptr;
    recovery_model_c* table_model_ = nullptr;
    QList<recovery_item_s> result_rows_;
    recovery_item_s preview_item_;
    progress_bar_c* progress_bar_ = nullptr;
    QTimer timer_;
    engine_kind_e engine_kind_ = engine_fat;
    MyHeaderView* header_ = nullptr;
    QMovie* animation_ = nullptr;
    bool preview_shown_ = false;
    recovery_file_c* worker_ = nullptr;
    volume_check_c* check_ = nullptr;  // the readability check before each scan
    bool check_abandoned_ = false;     // left or stopped while the check ran
    page_worker_c* folder_check_ = nullptr;  // the recovery folder's checks (they touch its disk)
    bool folder_check_abandoned_ = false;    // left, cleared or quitting while they ran
    page_worker_c* save_ = nullptr;          // writing a scan file
    page_worker_c* scan_file_read_ = nullptr;  // reading a scan file before it is shown
    bool closing_ = false;                   // shutdown() has begun: nothing new starts or asks

    bool scan_running_ = false;
    int run_ = 0;            // counts started runs; a deep-scan offer belongs to one
    int end_handlings_ = 0;  // ends handled, for tests
    std::function<void()> after_end_;  // what waits for the ending engine
    QTemporaryDir preview_folder_;     // private (0700), removed with the page
    QString preview_path_;
    QImage preview_image_;
    QPixmap preview_scaled_;
    QString preview_text_;
};
