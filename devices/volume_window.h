#pragma once
// The page on which the user picks the logical volume to scan. Its buttons are connected to the
// main window's slots (by name: this page sits below the window in the layering), which ask
// selected_volume() for the choice.
#include <QWidget>
#include <optional>

#include "devices/volume_list.h"
#include "ui_VolumeForm.h"

class page_worker_c;
class refused_disks_label_c;
class volume_model_c;

class volume_window_c : public QWidget, public Ui::VolumeForm {
    Q_OBJECT

public:
    explicit volume_window_c(QWidget* main_window, QWidget* parent = nullptr);
    ~volume_window_c() override;

    // A new model over the list, set on lv_volumes (called once start-up is done).
    void attach_volume_list(const QList<volume_item_s>& volumes);
    // Enumerates the volumes again, rebuilds the drive table and checks the disks on a worker
    // (a disk held by an abandoned scan must not freeze the window), then shows the new list.
    // Meanwhile the list and Refresh are disabled and no row is current.
    void refresh_volumes();
    bool refresh_running() const;
    // Names the disks that could not be opened (the last published check) below the list.
    void show_refused_disks();
    // The record of the current row; nothing (after "scan_nosel_warning") when no row is current.
    std::optional<volume_item_s> selected_volume();

signals:
    void start_scan();
    void refresh_ended();

public slots:
    void on_double_clicked(const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void set_model(volume_model_c* model);

    QWidget* main_window_;
    volume_model_c* model_ = nullptr;
    page_worker_c* refresh_;
    refused_disks_label_c* refused_label_;
};
