#include "devices/drive_window.h"

#include <QPainter>
#include <QResizeEvent>
#include <memory>

#include "devices/drive_delegate.h"
#include "devices/drive_model.h"
#include "devices/page_worker.h"
#include "devices/refused_disks.h"
#include "devices/refused_disks_label.h"
#include "skin/language.h"
#include "skin/message_box.h"

drive_window_c::drive_window_c(QWidget* main_window, QWidget* parent)
    : QWidget(parent), main_window_(main_window), refresh_(new page_worker_c(this)) {
    setupUi(this);
    refused_label_ = new refused_disks_label_c(this);
    lv_drives->setItemDelegate(new drive_delegate_c(lv_drives));
    lv_drives->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (QPushButton* button : {btn_back, btn_refresh, btn_scan}) button->resize(100, 30);
    btn_back->setText(lookup_text("btn_back"));
    btn_scan->setText(lookup_text("btn_scan"));
    btn_refresh->setText(lookup_text("btn_refresh"));

    connect(btn_refresh, SIGNAL(clicked()), main_window_, SLOT(on_click_drive_refresh()));
    connect(btn_back, SIGNAL(clicked()), main_window_, SLOT(on_click_drive_back()));
    connect(btn_scan, SIGNAL(clicked()), main_window_, SLOT(on_click_drive_scan()));
    connect(refresh_, &page_worker_c::ended, this, &drive_window_c::refresh_ended);
}

drive_window_c::~drive_window_c() = default;

void drive_window_c::set_model(drive_model_c* model) {
    drive_model_c* old = model_;
    model_ = model;
    lv_drives->setModel(model);
    delete old;
}

void drive_window_c::attach_drive_list(const QList<drive_item_s>& drives) {
    set_model(new drive_model_c(drives, this));
    lv_drives->setCurrentIndex(model_->index(1));  // invalid, so nothing current, without drives
}

void drive_window_c::refresh_drives() {
    struct found_s {
        QList<drive_item_s> drives;
        disk_check_s check;
    };
    auto found = std::make_shared<found_s>();
    const bool started = refresh_->start(
        [found] {
            found->drives = collect_drives();
            found->check = check_disks();
        },
        [this, found] {
            publish_drive_list(std::move(found->drives));
            publish_disk_check(std::move(found->check));
            set_model(new drive_model_c(drive_list(), this));
            lv_drives->setEnabled(true);
            btn_refresh->setEnabled(true);
            show_refused_disks();
        });
    if (!started) return;
    lv_drives->setCurrentIndex(QModelIndex());
    lv_drives->setEnabled(false);
    btn_refresh->setEnabled(false);
}

bool drive_window_c::refresh_running() const {
    return refresh_->running();
}

void drive_window_c::show_refused_disks() {
    refused_label_->show_check(disk_check());
}

std::optional<drive_item_s> drive_window_c::selected_drive() {
    const QModelIndex current = lv_drives->currentIndex();
    const QVariant value = current.isValid() ? current.data(Qt::DisplayRole) : QVariant();
    if (current.row() < 0 || !value.canConvert<drive_item_s>()) {
        message_box(this, "scan_nosel_warning", QMessageBox::Ok);
        return std::nullopt;
    }
    return value.value<drive_item_s>();
}

void drive_window_c::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap strip(":/images/background/bai.png");
    painter.fillRect(0, 0, width(), strip.height(), QBrush(strip));
    painter.setFont(QFont("Arial", 12));
    painter.drawText(23, 30, lookup_text("volume_select"));
}

void drive_window_c::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width(), h = event->size().height();
    btn_back->move(175, h - 54);
    btn_refresh->move(w / 2 - 50, h - 54);
    btn_scan->move(w - 275, h - 54);
    lv_drives->setGeometry(25, 45, w - 50, h - 140);
    refused_label_->place(w, h);
}

void drive_window_c::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!refresh_running()) show_refused_disks();
}
