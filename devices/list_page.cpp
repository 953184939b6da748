/*
 * Implements the shared page. set_up stores the form's widgets and adds the refused-disk label.
 * set_model swaps models. start_refresh hands collection and the disk check to page_worker_c; when
 * the worker ends, it publishes, swaps the model and enables the controls again. Painting draws
 * the top strip and heading. Resizing lays out buttons, list and label from the page size.
 */
#include "devices/list_page.h"

#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <memory>

#include "devices/page_worker.h"
#include "devices/refused_disks.h"
#include "devices/refused_disks_label.h"
#include "skin/language.h"
#include "skin/message_box.h"

list_page_c::list_page_c(QWidget* parent) : QWidget(parent), refresh_(new page_worker_c(this)) {
    // ended() is emitted only after the done step has run, so refresh_ended listeners already see
    // the new model and enabled controls.
    connect(refresh_, &page_worker_c::ended, this, &list_page_c::refresh_ended);
}

list_page_c::~list_page_c() = default;

void list_page_c::set_up(QListView* list, QPushButton* back, QPushButton* refresh, QPushButton* scan,
                         QAbstractItemDelegate* delegate) {
    list_ = list;
    back_ = back;
    refresh_button_ = refresh;
    scan_ = scan;
    refused_label_ = new refused_disks_label_c(this);
    list_->setItemDelegate(delegate);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every button is 100 by 30; resizeEvent relies on that width to centre Refresh.
    for (QPushButton* button : {back_, refresh_button_, scan_}) button->resize(100, 30);
    back_->setText(lookup_text("btn_back"));
    scan_->setText(lookup_text("btn_scan"));
    refresh_button_->setText(lookup_text("btn_refresh"));
}

void list_page_c::set_model(QAbstractItemModel* model) {
    QAbstractItemModel* old = model_;
    model_ = model;
    list_->setModel(model);
    // The view gets the new model before the old one is deleted, so it never points at a freed
    // model. On the first call model_ is null and the delete does nothing.
    delete old;
}

void list_page_c::start_refresh(std::function<void()> collect, std::function<QAbstractItemModel*()> publish) {
    // The worker writes the check; the done step on this thread moves it into the published copy.
    auto check = std::make_shared<disk_check_s>();
    const bool started = refresh_->start(
        [collect = std::move(collect), check] {
            collect();
            *check = check_disks();
        },
        [this, publish = std::move(publish), check] {
            // Published here, on the user-interface thread, where the lists are read.
            QAbstractItemModel* model = publish();
            // publish() runs first, so the page's list and model are in place before the new check
            // is published and shown.
            publish_disk_check(std::move(*check));
            set_model(model);
            list_->setEnabled(true);
            refresh_button_->setEnabled(true);
            show_refused_disks();
        });
    // False means a refresh is already running; the controls stay as that refresh left them.
    if (!started) return;
    // With no current row, selected_item() finds nothing while the list is being replaced.
    list_->setCurrentIndex(QModelIndex());
    list_->setEnabled(false);
    refresh_button_->setEnabled(false);
}

bool list_page_c::refresh_running() const {
    return refresh_->running();
}

void list_page_c::show_refused_disks() {
    refused_label_->show_check(disk_check());
}

QVariant list_page_c::current_value() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.data(Qt::DisplayRole) : QVariant();
}

void list_page_c::warn_no_selection() {
    message_box(this, "scan_nosel_warning", QMessageBox::Ok);
}

void list_page_c::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap strip(":/images/background/bai.png");
    painter.fillRect(0, 0, width(), strip.height(), QBrush(strip));
    painter.setFont(QFont("Arial", 12));
    // Both pages show this heading.
    painter.drawText(23, 30, lookup_text("volume_select"));
}

void list_page_c::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width(), h = event->size().height();
    back_->move(175, h - 54);
    // Buttons are 100 wide, so w / 2 - 50 centres Refresh. For example, an 800 by 600 page puts it
    // at (350, 546).
    refresh_button_->move(w / 2 - 50, h - 54);
    scan_->move(w - 275, h - 54);
    // Leaves 25 px on each side. The list ends at 45 + h - 140 = h - 95, just above the
    // refused-disk label.
    list_->setGeometry(25, 45, w - 50, h - 140);
    refused_label_->place(w, h);
}

void list_page_c::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // While a refresh runs, the published check is still the old one; the done step shows the new
    // one when it ends.
    if (!refresh_running()) show_refused_disks();
}
