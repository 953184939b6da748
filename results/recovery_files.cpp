// The recovery page: recovering ticked rows into a folder, saving and opening scan files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMovie>

#include "engines/raw_recovery.h"
#include "skin/file_dialogs.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/progress_bar.h"
#include "results/output_checks.h"
#include "results/recovery_file.h"
#include "results/recovery_window.h"
#include "results/scan_file_volume.h"
#include "skin/language.h"

namespace {

const char* const scan_file_filter = "Tarnwell Scan files (*.sav);;All files (*.*)";

}  // namespace

raw_recovery_c* recovery_window_c::deep_engine() const {
    return static_cast<raw_recovery_c*>(engine_of(engine_deep));
}

void recovery_window_c::on_recovery_clicked() {
    if (result_rows_.isEmpty()) return;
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
    // Found now, not afterwards as every file failing; a folder holding a disk image being read
    // would let a recovered file land on that image.
    QString problem = target_disk_problem(folder);
    if (problem.isEmpty()) problem = target_write_problem(folder);
    if (!problem.isEmpty()) {
        message_box(this, "recovery_folder_refused_warning", QMessageBox::Ok, problem);
        return;
    }
    if (target_on_volume(volume_, folder) &&
        message_box(this, "recovery_same_volume_warning", QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    if (!worker_) {
        worker_ = new recovery_file_c(this);
        connect(worker_, &QThread::finished, this, &recovery_window_c::on_worker_finished, Qt::QueuedConnection);
    }
    worker_->prepare(active_, folder, result_rows_);
    worker_->start();
    update();
}

void recovery_window_c::on_save_result_clicked() {
    QString path = choose_save_file(this, lookup_text("save_dialog_caption"), QDir::currentPath(), scan_file_filter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".sav";
    // The dialog has asked before replacing a file; a disk being read is never replaced.
    if (!save_file_problem(QFileInfo(path).absoluteFilePath(), true).isEmpty() ||
        deep_engine()->write_scan_file(QFile::encodeName(path).toStdString(), raw_recovery_c::save_replace) != 0)
        message_box(this, "save_failed_warning", QMessageBox::Ok, path);
}

int recovery_window_c::open_scan_file() {
    if (recovery_running()) {
        warn_recovery_running();
        return -1;
    }
    clear_results();
    const QString path = choose_open_file(this, lookup_text("open_dialog_caption"), QDir::currentPath(), scan_file_filter);
    if (path.isEmpty()) return -1;
    // Checked on a table of its own first: the page's deep engine may still be ending.
    raw_recovery_c check;
    const std::string header = check.read_scan_file(QFile::encodeName(path).toStdString());
    if (header.empty()) {
        message_box(this, "open_not_scan_file_warning", QMessageBox::Ok, path);
        return -1;
    }
    const QString volume_name = QString::fromLatin1(header.c_str());
    const int index = find_scan_file_volume(volume_name, volume_list());
    if (index == scan_file_volume_ambiguous) {
        message_box(this, "open_volume_ambiguous_warning", QMessageBox::Ok, volume_name);
        return -1;
    }
    if (index < 0) {
        message_box(this, "open_volume_missing_warning", QMessageBox::Ok, volume_name);
        return -1;
    }
    const volume_item_s volume = volume_list()[index];
    btn_pause->hide();
    btn_filter->hide();
    btn_stop->hide();
    if (after_ending_engine([this, path, volume] { load_scan_file(path, volume); })) return 0;
    load_scan_file(path, volume);
    return 0;
}

void recovery_window_c::load_scan_file(const QString& path, const volume_item_s& volume) {
    raw_recovery_c* deep = deep_engine();
    reset_engine(active_);
    {
        std::lock_guard guard(deep->extraction_lock());
        if (deep->read_scan_file(QFile::encodeName(path).toStdString()).empty()) {
            message_box(this, "open_not_scan_file_warning", QMessageBox::Ok, path);  // changed since the check
            return;
        }
    }
    volume_ = volume;
    engine_kind_ = engine_deep;
    active_ = deep;
    deep->set_volume(volume_);
    ++run_;
    scan_running_ = true;  // handled as the end of a deep scan
    handle_end(0);
    btn_pause->hide();
    btn_filter->hide();
}
