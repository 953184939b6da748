#include "partition/partition_window.h"

partition_window_c::partition_window_c(QWidget* main_window_, QWidget* parent) : QWidget(parent), main_window(main_window_) {
    setupUi(this);
}
