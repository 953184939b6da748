// Every way of closing the window asks the one quit routine once; No keeps the window open,
// Yes closes it, also while the start-up worker still runs.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "app/init.h"
#include "app/main_window.h"
#include "app/program.h"
#include "tests/support/gui_test_support.h"

namespace {

// Stands in for the main window with a quit routine that counts each time it is asked and puts the
// question through message_box, so the test's box_answers supplies the answer and records the key.
class quitting_window : public main_window_c {
public:
    int asked = 0;

protected:
    bool confirm_quit() override {
        ++asked;
        // Only a Yes answer lets the close go on; any other answer keeps the window open.
        return message_box(this, "quit_warning", QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
};

enum class way_e { close_button, menu_exit, widget_close, window_manager };

void close_by(quitting_window& window, way_e way) {
    switch (way) {
    case way_e::close_button:
        // With the 800-pixel window the point is x = 784, y = 10, inside the close button's band
        // from R - 30 to R - 1 and y 1 to 21.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 1 - 15, 10));
        break;
    case way_e::menu_exit:
        // The exit entry is the menu's last action, after the language submenu and help.
        window.settings_menu->actions().last()->trigger();
        break;
    case way_e::widget_close:
        window.close();
        break;
    case way_e::window_manager: {
        QCloseEvent event;  // what Alt+F4, the task bar or a logout deliver to the window
        // The event goes to the native window handle rather than the widget, so it reaches the
        // widget the way a platform close does.
        QApplication::sendEvent(window.windowHandle(), &event);
        break;
    }
    }
}

TEST(Close, EveryWayAsksOnceAndNoKeepsTheWindow) {
    gui_test::ensure_application();
    gui_test::load_shipped_language();
    for (const way_e way : {way_e::close_button, way_e::menu_exit, way_e::widget_close, way_e::window_manager}) {
        for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
            // The trace is the way's number times ten plus one for Yes, so menu_exit answered Yes
            // shows 11.
            SCOPED_TRACE(int(way) * 10 + (answer == QMessageBox::Yes));
            quitting_window window;
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            gui_test::box_answers answers(answer);
            close_by(window, way);
            EXPECT_EQ(window.asked, 1);
            EXPECT_EQ(answers.keys, std::vector<QByteArray>{"quit_warning"});
            // The window stays visible exactly when the answer was No.
            EXPECT_EQ(window.isVisible(), answer == QMessageBox::No);
        }
    }
}

// Closing while the start-up worker runs ends the event loop at once; the program then waits
// for the worker before the window and the lists go.
TEST(Close, DuringStartUpWaitsForTheWorker) {
    gui_test::ensure_application();
    gui_test::load_shipped_language();
    for (const int first_answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        SCOPED_TRACE(first_answer == QMessageBox::Yes ? "Yes" : "No");
        std::atomic<bool> release{false}, loop_ended{false};
        bool worker_ran_at_loop_end = false;
        quitting_window window;
        // The start-up worker spins until release is set, so it is still running when the first
        // close comes.
        init_c init([&] {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        gui_test::box_answers answers(first_answer);
        // A true result shows the event loop ended without waiting for the worker.
        QMetaObject::Connection quit = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            worker_ran_at_loop_end = init.isRunning();
            loop_ended = true;
        });
        // The worker is let go only after the loop has ended, so run_window itself must wait for
        // it before returning.
        std::thread releaser([&] {
            while (!loop_ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            release = true;
        });
        QTimer::singleShot(0, &window, [&] {
            // After a No the window stays up and start-up has not finished; the answer then turns
            // to Yes and the second close goes through.
            window.close();
            if (window.isVisible()) {
                EXPECT_EQ(startup_done.load(), 0);
                answers.answer = QMessageBox::Yes;
                window.close();
            }
        });
        EXPECT_EQ(run_window(*qApp, window, init), 0);
        releaser.join();
        // The lambda holds references to this iteration's locals, so it must not run on a later
        // iteration's aboutToQuit.
        QObject::disconnect(quit);
        EXPECT_TRUE(worker_ran_at_loop_end);
        EXPECT_TRUE(init.isFinished());
        // Two asks when the first answer was No (No, then Yes), one when it was Yes.
        EXPECT_EQ(window.asked, first_answer == QMessageBox::Yes ? 1 : 2);
    }
}

}  // namespace
