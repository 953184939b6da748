#pragma once
// Placeholder of the drive page: built and stacked by the main window; its own issue fills it.
#include <QWidget>

#include "ui_DriveForm.h"

class drive_window_c : public QWidget, private Ui::DriveForm {
    Q_OBJECT
public:
    // main_window: the main window (its slots are reached by name), not the Qt parent.
    explicit drive_window_c(QWidget* main_window, QWidget* parent = nullptr);

private:
    QWidget* main_window;
};
