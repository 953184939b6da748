// The recovery page: construction, layout, painting and the small slots.
#include "results/recovery_window.h"

#include <QDir>
#include <QMovie>
#include <QPainter>

#include "devices/page_worker.h"
#include "skin/file_dialogs.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/progress_bar.h"
#include "results/recovery_file.h"
#include "results/recovery_model.h"
#include "results/recovery_table.h"
#include "results/tree_model.h"
#include "results/volume_check_thread.h"
#include "skin/language.h"

recovery_window_c::recovery_window_c(QWidget* main_window, QWidget* parent)
    : QWidget(parent), main_window_(main_window) {
    setupUi(this);
    // The engines are made in table order, so engine_of can map a table index straight to
    // engines_.
    for (const auto& entry : engine_table()) {
        engines_.push_back(entry.make());
        connect(engines_.back().get(), &QThread::finished, this, &recovery_window_c::on_thread_finished);
    }
    progress_bar_ = new progress_bar_c(this);
    check_ = new volume_check_c(this);
    // Queued, so on_check_finished runs on the page's thread through its event loop.
    connect(check_, &QThread::finished, this, &recovery_window_c::on_check_finished, Qt::QueuedConnection);
    folder_check_ = new page_worker_c(this);
    save_ = new page_worker_c(this);
    scan_file_read_ = new page_worker_c(this);

    animation_ = new QMovie(":/images/recovery/ani.gif", QByteArray(), this);
    lbl_anime->move(0, 0);
    lbl_anime->resize(130, 86);
    lbl_anime->setMovie(animation_);

    table_view_ = new MyQTableView(this);
    table_view_->setStyleSheet("QTableView{border-style: none;border: 1px solid #8bb8fe;}");
    table_view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view_->verticalHeader()->hide();
    // One fixed row height: a folder of a hundred thousand rows opens without measuring them.
    table_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header_ = new MyHeaderView(this);
    table_view_->setHorizontalHeader(header_);
    table_view_->setItemDelegate(new recovery_delegate_c(table_view_));
    // The header takes its sections from the model, so the column widths are set after
    // set_rows_model.
    set_rows_model();
    // A 33-pixel first column holds the tick box, which is drawn 10 pixels in.
    header_->resizeSection(0, 33);
    header_->resizeSection(1, 235);

    reset_tree();
    tv_dirtree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tv_dirtree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tv_dirtree->header()->setStretchLastSection(false);
    tv_dirtree->header()->hide();

    const struct {
        QPushButton* button;
        const char* key;
        int width;
    } buttons[] = {{btn_recovery, "btn_recovery", 100}, {btn_back, "btn_back", 100}, {btn_stop, "btn_stop", 80},
                   {btn_pause, "btn_pause", 80},        {btn_filter, "btn_save_result", 80}};
    for (const auto& b : buttons) {
        b.button->resize(b.width, 30);
        b.button->setText(lookup_text(b.key));
    }

    connect(&timer_, &QTimer::timeout, this, &recovery_window_c::on_timer);
    connect(tv_dirtree, &QTreeView::clicked, this, &recovery_window_c::on_tree_clicked);
    connect(table_view_, &QTableView::clicked, this, &recovery_window_c::on_list_clicked);
    connect(btn_recovery, &QPushButton::clicked, this, &recovery_window_c::on_recovery_clicked);
    connect(btn_stop, &QPushButton::clicked, this, &recovery_window_c::on_stop_clicked);
    connect(btn_pause, &QPushButton::clicked, this, &recovery_window_c::on_pause_clicked);
    connect(btn_filter, &QPushButton::clicked, this, &recovery_window_c::on_save_result_clicked);
    connect(header_, &MyHeaderView::check_all, this, &recovery_window_c::on_check_all);
    connect(header_, &MyHeaderView::sort_column, this, &recovery_window_c::on_sort_column);
    // The slot is looked up first, so a main window without it leaves the back button unconnected
    // instead of failing the old-style connect.
    if (main_window_ && main_window_->metaObject()->indexOfSlot("on_click_recovery_back()") >= 0)
        connect(btn_back, SIGNAL(clicked()), main_window_, SLOT(on_click_recovery_back()));

    // Every 200 ms on_timer copies the engine's progress to the bar and repaints.
    timer_.start(200);
    progress_bar_->init_bar(":/images/partition_search/loding_on.png", QColor(226, 240, 253));
}

recovery_window_c::~recovery_window_c() {
    // The safety net behind shutdown(): no thread of the page outlives it.
    for (auto& engine : engines_) {
        // Each engine is told to stop and then waited for, before the worker and the check are
        // waited for.
        engine->set_stop(2);
        engine->wait();
    }
    if (worker_) {
        worker_->request_stop();
        worker_->wait();
    }
    // check_ is the page's child and is deleted with it, so its thread must have ended first.
    check_->wait();
    // Their jobs hold copies of what they need, never the page; deleting waits for their end.
    delete folder_check_;
    delete save_;
    delete scan_file_read_;
}

recovery_base_c* recovery_window_c::engine_of(engine_kind_e kind) const {
    const auto& table = engine_table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == kind) return engines_[i].get();
    return nullptr;
}

double recovery_window_c::bar_value() const {
    return progress_bar_->value;
}

void recovery_window_c::on_timer() {
    // active_ starts as idle_engine_, so the timer has an engine to read before any scan.
    progress_bar_->value = active_->progress();
    update();
}

void recovery_window_c::on_stop_clicked() {
    // Flags the running check so that its end starts no scan.
    if (check_->isRunning()) check_abandoned_ = true;  // nothing scanned yet: nothing to show
    active_->set_stop(3);
    btn_stop->hide();
}

// There are three cases: ignored while the check runs, pause or resume while the engine runs, and
// otherwise a fresh scan.
void recovery_window_c::on_pause_clicked() {
    if (check_->isRunning()) return;  // the scan has not begun
    if (active_->isRunning()) {
        // A pause value of 0 means running. It becomes 1, and the button then offers resume.
        const bool paused = active_->pause() != 0;
        active_->set_pause(paused ? 0 : 1);
        btn_pause->setText(lookup_text(paused ? "btn_pause" : "btn_resume"));
        return;
    }
    // A rescan is refused while files are being recovered.
    if (recovery_running()) {
        warn_recovery_running();
        return;
    }
    reset_tree();
    reset_rows();
    btn_pause->setText(lookup_text("btn_pause"));
    btn_stop->show();
    restart_scan();
}

void recovery_window_c::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    btn_back->move(200, h - 49);
    btn_recovery->move(w - 300, h - 49);
    btn_pause->move(360, 29);
    btn_stop->move(470, 29);
    btn_filter->move(w - 130, 29);
    // Below the top bands, 40 percent of the height goes to the preview box and 60 percent to the
    // table. With h 643, 500 pixels remain: the preview box is 200 high at y 79, and the table
    // starts at 286 with a height of 300.
    table_view_->setGeometry(212, static_cast<int>((h - 143) * 0.4) + 79 + 7, w - 222, static_cast<int>((h - 143) * 0.6));
    tv_dirtree->setGeometry(10, 79, 193, h - 137);
    // Clearing the cached pixmap makes draw_preview scale the image again.
    preview_scaled_ = QPixmap();  // scaled again for the new height
}

QString recovery_window_c::progress_text() const {
    // By the engine that produced what is shown, not by a mode flag a scan file never set.
    if (engine_kind_ == engine_deep)
        return QString("%1 %2").arg(lookup_text("raw_progress"),
                                    format_size(static_cast<uint64_t>(active_->progress() * volume_.total_bytes)));
    // The scanned count follows the text with no space between.
    return QString("%1%2").arg(lookup_text("recovery_reading")).arg(static_cast<qlonglong>(active_->scanned_count()));
}

void recovery_window_c::draw_texts(QPainter& painter) {
    painter.setPen(Qt::black);
    painter.setFont(QFont("Verdana", 10));
    painter.drawText(90, 30, progress_text());
    // The found total is drawn in red, and only once something has been found.
    if (active_->found_count() > 0) {
        painter.setPen(Qt::red);
        painter.drawText(90, 65, QString("%1 %2").arg(lookup_text("recovery_total_files"))
                                     .arg(static_cast<qlonglong>(active_->found_count())));
    }
    // recovery_running also ensures that worker_ exists before done and total are read.
    if (recovery_running()) {
        painter.setPen(Qt::black);
        painter.drawText(360, 70, QString("%1 %2/%3").arg(lookup_text("recovery_done_progress"))
                                      .arg(worker_->done()).arg(worker_->total()));
    }
}

void recovery_window_c::paintEvent(QPaintEvent*) {
    if (!isVisible()) return;
    QPainter painter(this);
    const int w = width(), h = height();
    // The window is translucent around its frame: a page that left its ground unpainted would
    // show the desktop through it.
    painter.fillRect(rect(), Qt::white);
    const QPixmap background(":/images/background/bai.png");
    // The background image is tiled across a top band as high as the image.
    painter.fillRect(QRect(0, 0, w, background.height()), QBrush(background));
    painter.setPen(QColor(139, 184, 241));
    painter.drawRect(10, 13, w - 20, 60);
    // The preview frame uses the same 40 percent height as resizeEvent, so it sits just above the
    // table.
    painter.drawRect(212, 79, w - 222, static_cast<int>((h - 143) * 0.4));
    progress_bar_->paint_bar(painter, QRect(90, 38, 250, 12));
    if (preview_shown_)
        draw_preview(painter);
    else
        painter.fillRect(QRect(213, 80, w - 223, static_cast<int>((h - 143) * 0.4) - 1), Qt::white);
    draw_texts(painter);
}

void recovery_window_c::on_worker_finished() {
    update();
    // A stopped worker's end brings no report and does not open the folder.
    if (!worker_ || worker_->stopped()) return;  // the window is closing
    if (worker_->failed() > 0) {
        message_box(this, "recovery_failed_count", QMessageBox::Ok, QString::number(worker_->failed()));
    }
    // After the failure count, if any, the target folder is opened.
    open_local_path(this, worker_->target());
}

bool recovery_window_c::recovery_running() const {
    // Safe before any recovery, when there is no worker.
    return worker_ && worker_->isRunning();
}

void recovery_window_c::warn_recovery_running() {
    message_box(this, "recovery_running_warning", QMessageBox::Ok);
}
