#include "app/program.h"

#include <QApplication>
#include <QLoggingCategory>

#include "app/init.h"
#include "app/main_window.h"
#include "app/quit_signals.h"
#include "platform/single_instance.h"
#include "skin/settings.h"

int run_program(int argc, char** argv) {
    // Another copy holds the lock: leave at once, silently. When the lock cannot be had at all
    // (no usable lock file) the program starts normally.
    if (platform::take_single_instance_lock() == platform::instance_lock_e::held_elsewhere) return -1;
    load_settings();
    QApplication app(argc, argv);
    // The window's on_click_... slots are not form slots; do not warn that they match nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qmetaobject.connectslotsbyname=false"));
    main_window_c window;
    init_c init;
    return run_window(app, window, init);
}

int run_window(QApplication& app, main_window_c& window, init_c& init) {
    QObject::connect(&init, &init_c::init_finished, &window, &main_window_c::on_init_finished, Qt::QueuedConnection);
    // Before the worker starts: from its first disk read on, a signal ends the program cleanly.
    quit_on_signals(&window, [&window] { window.quit_on_request(); });
    init.start(QThread::InheritPriority);
    window.show();
    const int result = app.exec();
    init.wait();
    return result;
}
