#include "devices/volume_window.h"

#include <QPainter>
#include <QResizeEvent>
#include <memory>

#include "devices/page_worker.h"
#include "devices/refused_disks.h"
#include "devices/refused_disks_label.h"
#include "devices/volume_delegate.h"
#include "devices/volume_model.h"
#include "disk/sector_device.h"
#include "skin/language.h"
#include "skin/message_box.h"

volume_window_c::volume_window_c(QWidget* main_window, QWidget* parent)
    : QWidget(parent), main_window_(main_window), refresh_(new page_worker_c(this)) {
    setupUi(this);
    refused_label_ = new refused_disks_label_c(this);
    lv_volumes->setItemDelegate(new volume_delegate_c(lv_volumes));
    lv_volumes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (QPushButton* button : {btn_back, btn_refresh, btn_scan}) button->resize(100, 30);
    btn_back->setText(lookup_text("btn_back"));
    btn_scan->setText(lookup_text("btn_scan"));
    btn_refresh->setText(lookup_text("btn_refresh"));

    connect(btn_scan, SIGNAL(clicked()), main_window_, SLOT(on_click_volume_scan()));
    connect(this, SIGNAL(start_scan()), main_window_, SLOT(on_click_volume_scan()));
    connect(btn_back, SIGNAL(clicked()), main_window_, SLOT(on_click_volume_back()));
    connect(btn_refresh, SIGNAL(clicked()), main_window_, SLOT(on_click_volume_refresh()));
    connect(lv_volumes, &QListView::doubleClicked, this, &volume_window_c::on_double_clicked);
    connect(refresh_, &page_worker_c::ended, this, &volume_window_c::refresh_ended);
}

volume_window_c::~volume_window_c() = default;

void volume_window_c::set_model(volume_model_c* model) {
    volume_model_c* old = model_;
    model_ = model;
    lv_volumes->setModel(model);
    delete old;
}

void volume_window_c::attach_volume_list(const QList<volume_item_s>& volumes) {
    set_model(new volume_model_c(volumes, this));
}

void volume_window_c::refresh_volumes() {
    struct found_s {
        QList<volume_item_s> volumes;
        disk_check_s check;
    };
    auto found = std::make_shared<found_s>();
    const bool started = refresh_->start(
        [found] {
            found->volumes = collect_volumes();
            drive_table_rescan();
            found->check = check_disks();
        },
        [this, found] {
            // Published here, on the user-interface thread, where the lists are read.
            publish_volume_list(std::move(found->volumes));
            publish_disk_check(std::move(found->check));
            set_model(new volume_model_c(volume_list(), this));
            lv_volumes->setEnabled(true);
            btn_refresh->setEnabled(true);
            show_refused_disks();
        });
    if (!started) return;
    lv_volumes->setCurrentIndex(QModelIndex());
    lv_volumes->setEnabled(false);
    btn_refresh->setEnabled(false);
}

bool volume_window_c::refresh_running() const {
    return refresh_->running();
}

void volume_window_c::show_refused_disks() {
    refused_label_->show_check(disk_check());
}

std::optional<volume_item_s> volume_window_c::selected_volume() {
    const QModelIndex current = lv_volumes->currentIndex();
    const QVariant value = current.isValid() ? current.data(Qt::DisplayRole) : QVariant();
    if (current.row() < 0 || !value.canConvert<volume_item_s>()) {
        message_box(this, "scan_nosel_warning", QMessageBox::Ok);
        return std::nullopt;
    }
    return value.value<volume_item_s>();
}

void volume_window_c::on_double_clicked(const QModelIndex&) {
    emit start_scan();
}

void volume_window_c::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap strip(":/images/background/bai.png");
    painter.fillRect(0, 0, width(), strip.height(), QBrush(strip));
    painter.setFont(QFont("Arial", 12));
    painter.drawText(23, 30, lookup_text("volume_select"));
}

void volume_window_c::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width(), h = event->size().height();
    btn_back->move(175, h - 54);
    btn_refresh->move(w / 2 - 50, h - 54);
    btn_scan->move(w - 275, h - 54);
    lv_volumes->setGeometry(25, 45, w - 50, h - 140);
    refused_label_->place(w, h);
}

void volume_window_c::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!refresh_running()) show_refused_disks();
}
