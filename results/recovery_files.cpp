// The recovery page: recovering ticked rows into a folder, saving and opening scan files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMovie>

#include <memory>
#include <vector>

#include "devices/page_worker.h"
#include "engines/raw_recovery.h"
#include "platform/output_file.h"
#include "skin/file_dialogs.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/progress_bar.h"
#include "results/output_checks.h"
#include "results/recovery_file.h"
#include "results/recovery_window.h"
#include "results/recovery_writer.h"
#include "results/scan_file_volume.h"
#include "skin/language.h"

namespace {

const char* const scan_file_filter = "Tarnwell Scan files (*.sav);;All files (*.*)";

}  // namespace

raw_recovery_c* recovery_window_c::deep_engine() const {
    return static_cast<raw_recovery_c*>(engine_of(engine_deep));
}

void recovery_window_c::on_recovery_clicked() {
    if (result_rows_.isEmpty() || folder_check_->running()) return;
    if (recovery_running()) {
        warn_recovery_running();
        return;
    }
    bool any = false;
    for (const auto& row : result_rows_) any = any || row.checked;
    if (!any) {
        message_box(this, "recovery_check_warning", QMessageBox::Ok);
        return;
    }
    const QString folder = choose_folder(this, lookup_text("recovery_select"), QDir::homePath());
    if (folder.isEmpty()) return;  // cancelled
    check_folder_then_recover(folder);
}

bool recovery_window_c::folder_check_running() const {
    return folder_check_->running();
}

bool recovery_window_c::save_running() const {
    return save_->running();
}

void recovery_window_c::check_folder_then_recover(const QString& folder) {
    // Found now, not afterwards as every file failing; a folder holding a disk image being read
    // would let a recovered file land on that image. The checks make a file in the folder and
    // probe the disks: on a thread, as a stalled disk would hold them.
    struct outcome_s {
        QString problem;
        bool on_volume = false;
    };
    auto outcome = std::make_shared<outcome_s>();
    const volume_item_s volume = volume_;
    const int run = run_;
    folder_check_abandoned_ = false;
    btn_recovery->setEnabled(false);
    folder_check_->start(
        [outcome, folder, volume] {
            outcome->problem = target_disk_problem(folder);
            if (outcome->problem.isEmpty()) outcome->problem = target_write_problem(folder);
            if (outcome->problem.isEmpty()) outcome->on_volume = target_on_volume(volume, folder);
        },
        [this, outcome, folder, run] {
            btn_recovery->setEnabled(true);
            recover_into(folder, outcome->problem, outcome->on_volume, run);
        });
}

void recovery_window_c::recover_into(const QString& folder, const QString& problem, bool on_volume, int run) {
    // Left, cleared, rescanned or quitting meanwhile: the rows asked for are gone.
    if (folder_check_abandoned_ || closing_ || run != run_ || scan_running_ || recovery_running()) return;
    if (!problem.isEmpty()) {
        message_box(this, "recovery_folder_refused_warning", QMessageBox::Ok, problem);
        return;
    }
    if (on_volume &&
        message_box(this, "recovery_same_volume_warning", QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    // The question may have stayed open while the page was left or a scan began.
    if (folder_check_abandoned_ || closing_ || run != run_ || scan_running_ || recovery_running()) return;
    if (!worker_) {
        worker_ = new recovery_file_c(this);
        connect(worker_, &QThread::finished, this, &recovery_window_c::on_worker_finished, Qt::QueuedConnection);
    }
    worker_->prepare(active_, folder, result_rows_);
    worker_->start();
    update();
}

void recovery_window_c::on_save_result_clicked() {
    if (save_->running() || scan_running_) return;  // the table is still growing
    QString path = choose_save_file(this, lookup_text("save_dialog_caption"), QDir::currentPath(), scan_file_filter);
    if (path.isEmpty() || scan_running_) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".sav";
    // The bytes are taken now: a scan started while the file is written never changes it.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(deep_engine()->scan_file_bytes());
    auto failure = std::make_shared<QString>();
    btn_filter->setEnabled(false);
    save_->start(
        [bytes, path, failure] {
            // The dialog has asked before replacing a file; a disk being read is never replaced.
            *failure = save_file_problem(QFileInfo(path).absoluteFilePath(), true);
            if (!failure->isEmpty()) return;
            if (bytes->empty()) {
                *failure = "no results to save";
                return;
            }
            platform::clear_output_error();
            if (raw_recovery_c::write_scan_bytes(*bytes, QFile::encodeName(path).toStdString(),
                                                 raw_recovery_c::save_replace) != 0)
                *failure = QString::fromStdString(platform::output_reason(platform::last_output_error()));
        },
        [this, path, failure] {
            btn_filter->setEnabled(true);
            // Said even after the page was left; a quit waits for the file but asks nothing more.
            if (!failure->isEmpty() && !closing_)
                message_box(this, "save_failed_warning", QMessageBox::Ok, path + ": " + *failure);
        });
}

int recovery_window_c::open_scan_file() {
    if (recovery_running()) {
        warn_recovery_running();
        return -1;
    }
    clear_results();
    const QString path = choose_open_file(this, lookup_text("open_dialog_caption"), QDir::currentPath(), scan_file_filter);
    if (path.isEmpty()) return -1;
    btn_pause->hide();
    btn_filter->hide();
    btn_stop->hide();
    // The load replaces the deep engine's table: it waits for an engine thread still ending.
    auto start = [this, path] { read_then_load(path); };
    if (!after_ending_engine(start)) start();
    return 0;
}

void recovery_window_c::read_then_load(const QString& path) {
    // The file may lie on a stalled disk: read on a thread into a table of its own. The load
    // counts as a scan meanwhile, so leaving, quitting or a new scan meet it as they meet the
    // readability check.
    scan_running_ = true;
    ++run_;
    check_abandoned_ = false;
    animation_->start();
    auto loaded = std::make_shared<raw_recovery_c>();
    auto header = std::make_shared<std::string>();
    scan_file_read_->start([loaded, header, file = QFile::encodeName(path).toStdString()] {
        *header = loaded->read_scan_file(file);
    },
                           [this, loaded, header, path] { on_scan_file_read(path, *loaded, *header); });
}

void recovery_window_c::on_scan_file_read(const QString& path, raw_recovery_c& loaded, const std::string& header) {
    if (end_if_abandoned()) return;
    const char* refusal = nullptr;
    QString detail = path;
    int index = -1;
    if (header.empty()) {
        refusal = "open_not_scan_file_warning";
    } else {
        detail = QString::fromLatin1(header.c_str());
        index = find_scan_file_volume(detail, volume_list());
        if (index == scan_file_volume_ambiguous) refusal = "open_volume_ambiguous_warning";
        else if (index < 0) refusal = "open_volume_missing_warning";
    }
    if (refusal) {
        end_without_scan();
        message_box(this, refusal, QMessageBox::Ok, detail);
        // Nothing to show: back to where the file was asked for.
        if (main_window_ && isVisible() && !scan_running_ &&
            main_window_->metaObject()->indexOfSlot("on_scan_file_refused()") >= 0)
            QMetaObject::invokeMethod(main_window_, "on_scan_file_refused", Qt::QueuedConnection);
        return;
    }
    raw_recovery_c* deep = deep_engine();
    reset_engine(active_);
    reset_engine(deep);
    {
        std::lock_guard guard(deep->extraction_lock());
        deep->take_scan_file(loaded);
    }
    volume_ = volume_list()[index];
    engine_kind_ = engine_deep;
    active_ = deep;
    deep->set_volume(volume_);
    handle_end(0);  // as the end of a deep scan
    btn_pause->hide();
    btn_filter->hide();
}
