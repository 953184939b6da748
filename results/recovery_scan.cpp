// The recovery page: starting, pausing, stopping and ending scans, and the threads' end.
#include <QApplication>
#include <QEventLoop>
#include <QMovie>
#include <QTimer>

#include "devices/page_worker.h"
#include "skin/file_dialogs.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/progress_bar.h"
#include "results/recovery_file.h"
#include "results/recovery_window.h"
#include "results/volume_check_thread.h"
#include "skin/language.h"

void recovery_window_c::reset_engine(recovery_base_c* engine) {
    // Never free a store under an extraction (the worker is refused before we get here).
    std::lock_guard guard(engine->extraction_lock());
    engine->reset();
}

void recovery_window_c::start_engine(const engine_entry_s* entry) {
    reset_engine(active_);
    engine_kind_ = entry->kind;
    active_ = engine_of(entry->kind);
    reset_engine(active_);
    active_->set_volume(volume_);
    scan_running_ = true;
    ++run_;
    active_->start();
    timer_.start(200);
    animation_->start();
}

void recovery_window_c::check_then_scan(const engine_entry_s* entry) {
    // The scan counts as running from here: leaving, quitting or a new scan meet the check as
    // they would meet an engine.
    scan_running_ = true;
    ++run_;
    check_abandoned_ = false;
    animation_->start();
    check_->prepare(entry, volume_);
    check_->start();
}

void recovery_window_c::on_check_finished() {
    if (!scan_running_ || active_->isRunning()) return;
    if (end_if_abandoned()) return;
    if (check_->readable()) {
        start_engine(check_->entry());
        return;
    }
    end_without_scan();
    message_box(this, "volume_unreadable_warning", QMessageBox::Ok, QString::fromStdString(check_->error()));
    // Nothing to show here: back to the volume page, as if the scan had never been asked for.
    if (main_window_ && isVisible() && !scan_running_)
        QMetaObject::invokeMethod(main_window_, "on_click_recovery_back", Qt::QueuedConnection);
}

bool recovery_window_c::run_after_end() {
    if (!after_end_) return false;
    auto next = std::move(after_end_);
    after_end_ = nullptr;
    next();
    return true;
}

bool recovery_window_c::end_if_abandoned() {
    if (!after_end_ && !check_abandoned_) return false;
    end_without_scan();
    run_after_end();
    return true;
}

void recovery_window_c::end_without_scan() {
    scan_running_ = false;
    animation_->stop();
    btn_pause->setText(lookup_text("btn_start"));
    btn_stop->hide();
    update();
}

bool recovery_window_c::after_ending_engine(std::function<void()> next) {
    if (!scan_running_ && !active_->isRunning()) return false;
    active_->set_stop(2);  // its results are dropped at its end
    active_->set_pause(0);
    after_end_ = std::move(next);
    animation_->start();
    return true;
}

int recovery_window_c::scan_volume(const volume_item_s& volume, bool deep) {
    if (recovery_running()) {
        warn_recovery_running();
        return -1;
    }
    const engine_entry_s* entry = choose_engine_entry(volume, deep);
    if (!entry) {
        message_box(this, "normal_scan_refused_warning", QMessageBox::Ok);
        return -1;
    }
    btn_pause->setText(lookup_text("btn_pause"));
    btn_pause->show();
    btn_stop->show();
    reset_tree();
    reset_rows();
    btn_filter->hide();
    auto start = [this, volume, deep] {
        deep_ = deep;
        volume_ = volume;
        check_then_scan(choose_engine_entry(volume_, deep_));
    };
    // The readability check reads the disk, so it too waits for an engine that is still ending.
    if (!after_ending_engine(start)) start();
    return 0;
}

int recovery_window_c::restart_scan() {
    if (scan_running_) return -1;
    const engine_entry_s* entry = choose_engine_entry(volume_, deep_);
    if (!entry) {
        message_box(this, "normal_scan_refused_warning", QMessageBox::Ok);
        return -1;
    }
    check_then_scan(entry);
    btn_filter->hide();  // no saving a table that grows again
    btn_pause->setText(lookup_text("btn_pause"));
    btn_pause->show();
    btn_stop->show();
    return 0;
}

void recovery_window_c::abandon_scan() {
    folder_check_abandoned_ = true;
    if (!scan_running_) return;
    check_abandoned_ = true;
    active_->set_stop(2);
}

void recovery_window_c::clear_results() {
    folder_check_abandoned_ = true;  // the rows it was for are gone
    reset_tree();
    reset_rows();
    if (!scan_running_ && !recovery_running()) reset_engine(active_);
    progress_bar_->value = 0;
    timer_.stop();
}

void recovery_window_c::on_thread_finished() {
    // Only the end of the active engine's run, once per run.
    if (sender() != active_ || !scan_running_) return;
    handle_end(active_->stop());
}

void recovery_window_c::handle_end(int stop_code) {
    ++end_handlings_;
    btn_pause->setText(lookup_text("btn_start"));
    btn_stop->hide();
    bool found = false;
    // A scan that could not cover the volume is no result, and not "nothing found" either.
    const QString failure = stop_code == 2 ? QString() : active_->scan_failure();
    if (stop_code == 2 || !failure.isEmpty()) {
        reset_engine(active_);
        reset_tree();
    } else {
        active_->set_progress(1.0);
        progress_bar_->value = 1.0;
        found = build_result_tree();
        if (engine_kind_ == engine_deep) btn_filter->show();
    }
    scan_running_ = false;
    animation_->stop();
    update();
    if (run_after_end()) return;
    if (!failure.isEmpty()) {
        say_scan_failure(run_, failure);
        return;
    }
    if (!found && stop_code != 2 && stop_code != 3 && engine_kind_ != engine_deep) offer_deep_scan(run_);
}

void recovery_window_c::say_scan_failure(int run, const QString& failure) {
    // Said once any other box has closed, unless a new scan has started since.
    if (open_message_boxes() > 0) {
        QTimer::singleShot(100, this, [this, run, failure] { say_scan_failure(run, failure); });
        return;
    }
    if (run != run_ || scan_running_) return;
    message_box(this, "scan_failed_warning", QMessageBox::Ok, failure);
}

void recovery_window_c::offer_deep_scan(int run) {
    // Asked only once any other box (leaving the page, quitting) has closed, and only if the page
    // is still shown and nothing has started since.
    if (open_message_boxes() > 0) {
        QTimer::singleShot(100, this, [this, run] { offer_deep_scan(run); });
        return;
    }
    if (run != run_ || scan_running_ || !isVisible()) return;
    if (message_box(this, "deep_scan_query", QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    deep_ = true;
    restart_scan();
}

void recovery_window_c::shutdown() {
    closing_ = true;
    folder_check_abandoned_ = true;
    const bool engine_running = active_->isRunning() || scan_running_;
    if (engine_running) after_ending_engine([] {});
    if (worker_) worker_->request_stop();
    QEventLoop loop;
    auto idle = [this] {
        bool engines = false;
        for (auto& engine : engines_) engines = engines || engine->isRunning();
        // scan_running_ too: the engine's end is handled (queued to us) before the page is done.
        return !engines && !check_->isRunning() && !scan_running_ && !recovery_running() &&
               !folder_check_->running() && !save_->running() && !scan_file_read_->running();
    };
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (idle()) loop.quit();
    });
    if (idle()) return;
    poll.start(20);
    loop.exec();
}
