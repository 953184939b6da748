#pragma once
// The page on which the user picks the physical drive to search for lost partitions. Its
// buttons are connected to the main window's slots by name, which ask selected_drive().
#include <QWidget>
#include <optional>

#include "devices/drive_list.h"
#include "ui_DriveForm.h"

class drive_model_c;
class page_worker_c;
class refused_disks_label_c;

class drive_window_c : public QWidget, public Ui::DriveForm {
    Q_OBJECT

public:
    explicit drive_window_c(QWidget* main_window, QWidget* parent = nullptr);
    ~drive_window_c() override;

    // A new model over the list, set on lv_drives, with the first drive current.
    void attach_drive_list(const QList<drive_item_s>& drives);
    // Enumerates the drives again and checks the disks on a worker, then shows the new list; no
    // row is current from the start of the refresh on, and the list and Refresh are disabled
    // until it ends.
    void refresh_drives();
    bool refresh_running() const;
    // Names the disks that could not be opened (the last published check) below the list.
    void show_refused_disks();

    // The record of the current row (the blank heading record for row 0); nothing, after
    // "scan_nosel_warning", when no row is current.
    std::optional<drive_item_s> selected_drive();

signals:
    void refresh_ended();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void set_model(drive_model_c* model);

    QWidget* main_window_;
    drive_model_c* model_ = nullptr;
    page_worker_c* refresh_;
    refused_disks_label_c* refused_label_;
};
