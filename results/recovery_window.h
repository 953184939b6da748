#pragma once
// Placeholder of the recovery page: built and stacked by the main window; its own issue fills
// it. The operations the main window calls are here already, doing nothing.
#include <QWidget>

#include "devices/volume_list.h"
#include "ui_RecoveryForm.h"

class recovery_window_c : public QWidget, private Ui::RecoveryForm {
    Q_OBJECT
public:
    // main_window: the main window (its slots are reached by name), not the Qt parent.
    explicit recovery_window_c(QWidget* main_window, QWidget* parent = nullptr);

    int scan_volume(const volume_item_s& volume, bool deep);
    int open_scan_file();
    void abandon_scan();
    void clear_results();
    bool scan_running() const;
    bool recovery_running() const;
    void warn_recovery_running();
    void shutdown();

private:
    QWidget* main_window;
};
