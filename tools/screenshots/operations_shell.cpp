// Operations of the window itself.
#include <QMenu>
#include <QTimer>

#include "app/main_window.h"
#include "tools/screenshots/operations.h"

// A function-local static is built on first use, so registrations from static objects in any file,
// run in any order, find it ready.
std::vector<screenshot_operation_s>& screenshot_operations() {
    static std::vector<screenshot_operation_s> operations;
    return operations;
}

TARNWELL_SCREENSHOT_OPERATION("home", "the home page (the page shown at start)",
                              [](main_window_c& w) { w.show_page(main_window_c::home_page); });

TARNWELL_SCREENSHOT_OPERATION("menu", "the settings menu open, its language submenu too", [](main_window_c& w) {
    // Places the menu 200 pixels left of the window's right edge and 24 down, in screen
    // coordinates.
    const QPoint at = w.mapToGlobal(QPoint(w.width() - 200, 24));
    w.settings_menu->popup(at);
    // The first action's submenu is taken as the language menu.
    QMenu* languages = w.settings_menu->actions().first()->menu();
    w.settings_menu->setActiveAction(w.settings_menu->actions().first());
    // Opens the submenu after 300 ms, 170 pixels left of the main menu. It is tied to the submenu,
    // so the timer is dropped if the submenu is gone.
    QTimer::singleShot(300, languages, [languages, at] { languages->popup(at + QPoint(-170, 0)); });
});

TARNWELL_SCREENSHOT_OPERATION("hover-top", "the mouse over the first mode button", [](main_window_c& w) {
    // Sets the hover look directly, without a mouse, and asks for a repaint.
    w.skin_buttons[0]->button_state = button_hover;
    w.update();
});

TARNWELL_SCREENSHOT_OPERATION("maximize", "the window maximized to the screen's available area", [](main_window_c& w) {
    (w.*(w.max_button->click_handler))();
});
