#pragma once
// Placeholder of the volume page: built and stacked by the main window; its own issue fills it.
#include <QWidget>

#include "ui_VolumeForm.h"

class volume_window_c : public QWidget, private Ui::VolumeForm {
    Q_OBJECT
public:
    // main_window: the main window (its slots are reached by name), not the Qt parent.
    explicit volume_window_c(QWidget* main_window, QWidget* parent = nullptr);

private:
    QWidget* main_window;
};
