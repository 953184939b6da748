// The screenshot driver: starts the main window as the program does (single instance aside),
// runs the named operations and saves what the screen shows of the window.
//
//   screenshot_driver_EDITION --out FILE.png [--language NAME] [--list] OPERATION...
//
// Run it on a real X server (tools/screenshots/take-screenshots.sh starts Xvfb for it); it
// also runs offscreen (QT_QPA_PLATFORM=offscreen), where it grabs the window's own paint.
// It runs in a scratch current folder holding the language file and a Tarnwell.ini with the
// language, so the user's settings are never touched.
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/init.h"
#include "app/main_window.h"
#include "skin/settings.h"
#include "tools/screenshots/operations.h"

namespace {

void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

int usage() {
    std::fprintf(stderr, "usage: screenshot_driver --out FILE.png [--language NAME] OPERATION...\noperations:\n");
    for (const auto& op : screenshot_operations()) std::fprintf(stderr, "  %-14s %s\n", op.name, op.help);
    return 2;
}

// What the screen shows of the window and of a modal box over it. Offscreen, where there is no
// screen to grab, the two are painted into one picture.
bool take_picture(QWidget& window, const QString& out) {
    QWidget* modal = QApplication::activeModalWidget();
    QRect area = window.frameGeometry();
    if (modal) area = area.united(modal->frameGeometry());
    QScreen* screen = window.screen();
    area = area.adjusted(-20, -20, 20, 20).intersected(screen->geometry());
    QPixmap shot;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull()) {
        shot = QPixmap(area.size());
        shot.fill(Qt::black);
        QPainter painter(&shot);
        painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
        if (modal) painter.drawPixmap(modal->geometry().topLeft() - area.topLeft(), modal->grab());
    }
    return shot.save(out);
}

const screenshot_operation_s* find_operation(const QString& name) {
    for (const auto& op : screenshot_operations())
        if (name == QLatin1String(op.name)) return &op;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QString out, language = QStringLiteral("English");
    QStringList operations;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--out") && i + 1 < argc) out = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--language") && i + 1 < argc) language = QString::fromUtf8(argv[++i]);
        else if (arg == QLatin1String("--list")) return usage();
        else if (find_operation(arg)) operations << arg;
        else {
            std::fprintf(stderr, "unknown operation %s\n", argv[i]);
            return usage();
        }
    }
    if (out.isEmpty()) return usage();
    out = QFileInfo(out).absoluteFilePath();

    QTemporaryDir scratch;
    QFile::copy(QStringLiteral(TARNWELL_SOURCE_DIR "/app/language.ini"), scratch.filePath(QStringLiteral("language.ini")));
    QDir::setCurrent(scratch.path());
    {
        QSettings ini(QStringLiteral("Tarnwell.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("language"), language);
    }
    load_settings();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qmetaobject.connectslotsbyname=false"));

    main_window_c window;
    init_c init;
    QObject::connect(&init, &init_c::init_finished, &window, &main_window_c::on_init_finished, Qt::QueuedConnection);
    init.start();
    window.move(40, 30);
    window.show();
    while (!init.isFinished() || startup_done.load() == 0) wait_ms(50);
    wait_ms(300);
    // The picture is taken once the operations are done, or earlier from a timer when a modal
    // box (a question) has stayed open for a while: the box runs its own event loop, inside
    // which the driver's waiting does not return but a timer still fires. The box is then
    // answered with its escape button.
    bool taken = false, saved = false;
    auto take = [&] {
        if (taken) return;
        taken = true;
        saved = take_picture(window, out);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    };
    QTimer modal_watch;
    int modal_ms = 0;
    QObject::connect(&modal_watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        modal_ms = modal ? modal_ms + 100 : 0;
        if (!modal || modal_ms < 800) return;
        take();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    modal_watch.start(100);
    for (const QString& name : operations) {
        find_operation(name)->run(window);
        wait_ms(700);
    }
    wait_ms(500);
    take();
    modal_watch.stop();
    // Leave as the program does when the system asks it to: work still running (a search) is
    // stopped and waited for, without a question.
    window.quit_on_request();
    while (window.isVisible()) wait_ms(50);
    init.wait();
    return saved ? 0 : 1;
}
