#pragma once
// The main window: the skinned window holding the five pages stacked in one cell, one shown
// at a time, and the page flow between them.
#include "skin/skin_widget.h"
#include "ui_MainForm.h"

class home_window_c;
class volume_window_c;
class drive_window_c;
class partition_window_c;
class recovery_window_c;

class main_window_c : public QSkinWidget, private Ui::MainForm {
    Q_OBJECT
public:
    enum page_e { home_page = 0, volume_page = 1, drive_page = 2, partition_page = 3, recovery_page = 4 };

    main_window_c();
    ~main_window_c() override;

    void show_page(int index) override;
    // Closes the window as the close button does, but without asking (the system asked the
    // program to end): any open box is closed first, the work is stopped and waited for.
    void quit_on_request();
    void leave_recovery_page() override;

    QWidget* current_page = nullptr;
    home_window_c* home_window = nullptr;
    volume_window_c* volume_window = nullptr;
    drive_window_c* drive_window = nullptr;
    partition_window_c* partition_window = nullptr;
    recovery_window_c* recovery_window = nullptr;

public slots:
    // The page flow (page_flow.cpp).
    void on_click_home_start();
    void on_click_home_resume();
    void on_click_volume_back();
    void on_click_recovery_back();
    // The recovery page could not show the scan file it read (and has said why).
    void on_scan_file_refused();
    void on_click_volume_refresh();
    void on_click_volume_scan();
    void on_click_drive_scan();
    void on_click_drive_refresh();
    void on_click_drive_back();
    void on_click_partition_back();
    void on_init_finished();

protected:
    void on_top_normal_scan() override;
    void on_top_partition() override;
    void on_top_deep_scan() override;
    bool confirm_quit() override;

private:
    // The guards every top-bar mode button passes: start-up done, and no scan left running
    // without the user's Yes.
    bool may_leave_for_mode();
    // Leaving the recovery page: refused while the recovery worker writes; asks "back_warning"
    // while a scan runs. False keeps the page.
    bool may_leave_recovery_page();
    // "no_disk_rights" with the refused disks when not one disk could be opened for want of rights.
    void warn_without_disk_rights();

    bool quit_requested_ = false;
};
