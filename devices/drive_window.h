#pragma once
// The page on which the user picks the physical drive to search for lost partitions. Its
// buttons are connected to the main window's slots by name, which ask selected_drive().
#include <QWidget>
#include <optional>

#include "devices/drive_list.h"
#include "ui_DriveForm.h"

class drive_model_c;

class drive_window_c : public QWidget, public Ui::DriveForm {
    Q_OBJECT

public:
    explicit drive_window_c(QWidget* main_window, QWidget* parent = nullptr);
    ~drive_window_c() override;

    // A new model over the list, set on lv_drives, with the first drive current.
    void attach_drive_list(const QList<drive_item_s>& drives);
    // Enumerates the drives again and shows the new list; no row is current afterwards.
    void refresh_drives();
    // The record of the current row (the blank heading record for row 0); nothing, after
    // "scan_nosel_warning", when no row is current.
    std::optional<drive_item_s> selected_drive();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void set_model(drive_model_c* model);

    QWidget* main_window_;
    drive_model_c* model_ = nullptr;
};
