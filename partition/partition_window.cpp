#include "partition/partition_window.h"

#include <QPainter>
#include <QResizeEvent>

#include "devices/page_worker.h"
#include "devices/volume_list.h"
#include "partition/partition_delegate.h"
#include "partition/partition_model.h"
#include "partition/table_write_key.h"
#include "platform/disks.h"
#include "skin/language.h"
#include "skin/message_box.h"
#include "skin/skin_pixmap.h"

partition_window_c::partition_window_c(QWidget* main_window, QWidget* parent)
    : QWidget(parent), main_window_(main_window) {
    setupUi(this);
    show_partitions({});
    lv_volumes->setItemDelegate(new partition_delegate_c(lv_volumes));
    lv_volumes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (QPushButton* button : {btn_back, btn_stop, btn_repair}) button->resize(100, 30);
    btn_back->setText(lookup_text("btn_back"));
    btn_stop->setText(lookup_text("btn_stop"));
    btn_repair->setText(lookup_text("btn_repair"));

    connect(&search_, &partition_repair_c::partition_found, this, &partition_window_c::on_partition_found);
    connect(&search_, &QThread::finished, this, &partition_window_c::on_thread_finished);
    connect(btn_stop, &QPushButton::clicked, this, &partition_window_c::on_stop_clicked);
    connect(&timer_, &QTimer::timeout, this, &partition_window_c::on_timer);
    connect(btn_back, SIGNAL(clicked()), main_window_, SLOT(on_click_partition_back()));
    connect(btn_repair, &QPushButton::clicked, this, &partition_window_c::on_repair_clicked);
    repair_ = new page_worker_c(this);
    timer_.start(400);
    bar_.init_bar(":/images/partition_search/loding_on.png", QColor(226, 240, 253));
}

// The search member's destructor stops a running search and waits for it; the quit routine
// lets it end first, so that wait is short. A write's job uses the search member: it ends first.
partition_window_c::~partition_window_c() {
    delete repair_;
}

bool partition_window_c::repair_running() const {
    return repair_->running();
}

const QList<partition_item_s>& partition_window_c::shown_partitions() const {
    return model_->partitions();
}

void partition_window_c::show_partitions(const QList<partition_item_s>& partitions) {
    partition_model_c* old = model_;
    model_ = new partition_model_c(partitions, this);
    lv_volumes->setModel(model_);
    delete old;
}

void partition_window_c::begin(const drive_item_s& drive) {
    show_partitions({});
    bar_.value = 0;
    btn_stop->setText(lookup_text("btn_stop"));
    if (search_.start_search(drive)) ++threads_running_;
}

void partition_window_c::start_search(const drive_item_s& drive) {
    if (repair_running()) {  // never read a drive while a table is written
        queued_ = drive;
        show_partitions({});
        bar_.value = 0;
        return;
    }
    if (search_running()) {
        // The old search may sit on a failing disk: ask it to end and carry on from its finished().
        queued_ = drive;
        search_.request_stop();
        show_partitions({});
        bar_.value = 0;
        btn_stop->setText(lookup_text("btn_stop"));
        return;
    }
    begin(drive);
}

void partition_window_c::stop_search() {
    if (!search_running()) return;
    queued_.reset();
    search_.request_stop();
    btn_stop->setText(lookup_text("btn_start"));
}

void partition_window_c::on_partition_found() {
    if (queued_) return;  // a find of the search being replaced
    show_partitions(search_.partitions());
}

void partition_window_c::on_thread_finished() {
    if (threads_running_ > 0) --threads_running_;
    if (queued_) {
        const drive_item_s next = *queued_;
        queued_.reset();
        begin(next);
        return;
    }
    show_partitions(search_.partitions());
    bar_.value = search_.progress();
    btn_stop->setText(lookup_text("btn_start"));
    emit search_ended();
}

void partition_window_c::on_timer() {
    if (!queued_) bar_.value = search_.progress();
    if (isVisible()) update();
}

void partition_window_c::on_stop_clicked() {
    if (repair_running()) return;
    if (search_running()) {
        stop_search();
        return;
    }
    const drive_item_s drive = search_.drive();
    if (drive.drive_path.isEmpty()) return;
    begin(drive);
}

QString partition_window_c::drive_line() const {
    const drive_item_s drive = search_.drive();
    const QString device = QString::fromStdString(platform::physical_drive_backing(drive.drive_path.toStdString()));
    return drive.drive_path + "  " + device + "  " + format_size(drive.size_bytes);
}

void partition_window_c::on_repair_clicked() {
    if (search_running() || repair_running()) return;
    // Nothing found: nothing to write, and nothing to ask about.
    if (shown_partitions().isEmpty()) {
        message_box(this, "partition_nothing_found", QMessageBox::Ok);
        return;
    }
    if (message_box(this, "partition_query", QMessageBox::Yes | QMessageBox::No, drive_line()) != QMessageBox::Yes)
        return;
    // The write reads and writes the drive and saves the old first sector: on a thread, as a
    // hanging drive would hold it.
    btn_repair->setEnabled(false);
    btn_stop->setEnabled(false);
    repair_->start([this] { search_.write_partition_table(); }, [this] { on_repair_written(); });
}

void partition_window_c::on_repair_written() {
    btn_repair->setEnabled(true);
    btn_stop->setEnabled(true);
    emit repair_ended();
    if (quitting_) return;
    if (queued_) {  // a search asked for while the table was written; the write's result is said below
        const drive_item_s next = *queued_;
        queued_.reset();
        begin(next);
    }
    const table_write_result_s result = search_.last_write_result();
    QString detail = QString::fromStdString(result.detail);
    // Where the old first sector went, so the user can put it back.
    if (result.ok() && !search_.last_backup_file().isEmpty())
        detail = lookup_text("partition_backup_saved") + "\n" + search_.last_backup_file();
    message_box(this, table_write_key(result.code), QMessageBox::Ok, detail);
}

void partition_window_c::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap strip = skin_pixmap(":/images/background/bai.png");
    painter.fillRect(0, 0, width(), strip.deviceIndependentSize().toSize().height(), QBrush(strip));
    painter.drawPixmap(45, 30, skin_pixmap(":/images/partition_search/icon_found1.png"));
    painter.setPen(QColor(139, 184, 241));
    painter.drawRect(25, 12, width() - 50, 92);
    bar_.paint_bar(painter, QRect(120, 50, 450, 12));
    painter.setPen(Qt::black);
    painter.setFont(QFont("Verdana", 10));
    if (search_.isRunning()) painter.drawText(120, 40, lookup_text("partition_text1"));
}

void partition_window_c::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width(), h = event->size().height();
    btn_back->move(200, h - 54);
    btn_repair->move(w - 300, h - 54);
    btn_stop->move(w - 168, 42);
    lv_volumes->setGeometry(25, 120, w - 50, h - 180);
}
