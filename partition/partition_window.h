#pragma once
// Placeholder of the partition page: built and stacked by the main window; its own issue fills it.
#include <QWidget>

#include "ui_PartitionForm.h"

class partition_window_c : public QWidget, private Ui::PartitionForm {
    Q_OBJECT
public:
    // main_window: the main window (its slots are reached by name), not the Qt parent.
    explicit partition_window_c(QWidget* main_window, QWidget* parent = nullptr);

private:
    QWidget* main_window;
};
