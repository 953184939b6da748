#pragma once
// QSkinWidget: the frameless main window that paints its own frame, top bar, mode buttons and
// system buttons, moves by its free top bar, resizes by its border, maximizes to the available
// screen area and carries the settings menu with the language submenu, help and exit.
//
// On Linux the frame is painted in paintEvent and the child widgets paint themselves; the
// Windows layered-window steps (composing the children off-screen into one image and handing
// it to UpdateLayeredWindow, and with them the first paint after a resize that lacks the pages)
// have no counterpart here and are left out.
#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include "skin/skin_button.h"

class QMenu;
class QTimer;
class QSkinWidgetResizeHandler;

class QSkinWidget : public QWidget {
    Q_OBJECT
public:
    explicit QSkinWidget(QWidget* parent = nullptr);
    ~QSkinWidget() override;

    // Supplied by the main window: switch the page shown; leave the recovery page cleanly.
    virtual void show_page(int index) = 0;
    virtual void leave_recovery_page() = 0;

    bool deep_scan = false;  // scan mode chosen with the top bar

    // The buttons in hit-testing and drawing order: top bar 1..3, close, maximize, minimize,
    // settings.
    QList<button_c<QSkinWidget>*> skin_buttons;
    button_c<QSkinWidget>* max_button = nullptr;
    QMenu* settings_menu = nullptr;
    bool normal_size = true;
    bool style_dirty = true;
    QSkinWidgetResizeHandler* resize_handler = nullptr;  // moves and resizes the window

    // The top bar: the band y <= 100 in window coordinates.
    static constexpr int top_bar_height = 100;

signals:
    void aboutToClose();

public slots:
    void updateStyle();
    void on_click_close();
    void on_click_help();
    void on_click_language();

protected:
    // Button handlers (run by the release handler). The mode buttons are the page flow's.
    virtual void on_top_normal_scan() {}
    virtual void on_top_partition() {}
    virtual void on_top_deep_scan() {}
    void on_click_maximize();
    void on_click_restore();
    void on_click_minimize();
    void on_click_setting();

    // The one quit routine: every way of closing the window (close button, menu, the window
    // manager's close, close()) asks it; false keeps the window open.
    virtual bool confirm_quit() { return true; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class QSkinWidgetResizeHandler;
    void build_buttons();
    void build_settings_menu();
    void toggle_size();

    QPixmap frame_image;
    QPixmap logo_image;
    QPixmap edge_top, edge_left, edge_right, edge_bottom;
    QByteArray saved_geometry;
    QTimer* repaint_timer = nullptr;
    bool asking_quit = false;
};
