#include "devices/drive_window.h"

drive_window_c::drive_window_c(QWidget* main_window_, QWidget* parent) : QWidget(parent), main_window(main_window_) {
    setupUi(this);
}
