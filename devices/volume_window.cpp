#include "devices/volume_window.h"

volume_window_c::volume_window_c(QWidget* main_window_, QWidget* parent) : QWidget(parent), main_window(main_window_) {
    setupUi(this);
}
