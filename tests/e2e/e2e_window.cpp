/*
 * Drives the real main window from end-to-end tests. window_under_test points the platform disk
 * list at the given images, loads the English language file, and sends every message box and file
 * dialog to recorded answers before it builds and shows the window. start_up then runs init_c and
 * processes events until it reports that it has finished. Clicks go through QTest to real widgets,
 * and page() turns the current page into an index. The destructor undoes this setup in reverse
 * order.
 */
#include "tests/e2e/e2e_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <filesystem>

#include "app/init.h"
#include "app/home_window.h"
#include "app/main_window.h"
#include "devices/drive_window.h"
#include "devices/volume_window.h"
#include "partition/partition_window.h"
#include "results/recovery_window.h"
#include "platform/test_seam.h"
#include "skin/file_dialogs.h"
#include "skin/language.h"
#include "skin/language_keys.h"
#include "skin/message_box.h"
#include "tests/support/test_support.h"

namespace e2e {

// Checks the condition first, so one that already holds returns at once; otherwise it processes
// events in slices of up to 20 ms plus a 5 ms wait so signals and timers can run, and gives false
// once more than timeout_ms has passed.
bool wait_for(const std::function<bool()>& condition, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

window_under_test::window_under_test(const std::vector<std::string>& disks, bool start_up_now) {
    platform::test::set_disk_list(disks);
    startup_done.store(0);
    load_language_file(QString(TARNWELL_BINARY_DIR) + "/app/language.ini", "English", true);
    set_unknown_key_handler([](const QByteArray& key) { ADD_FAILURE() << "key not in the language list: " << key.constData(); });
    set_message_box_answerer([this](const message_box_request& request) {
        // Each box is logged by key in the order asked, and its text is kept under that key, where
        // a later box with the same key overwrites it. A key with no answer set gets Ok.
        asked_.append(QString::fromLatin1(request.key));
        texts_[request.key] = request.text;
        auto answer = answers_.find(request.key);
        return answer == answers_.end() ? int(QMessageBox::Ok) : answer->second;
    });
    set_dialog_answerer([this](const dialog_request& request) {
        // Each dialog gets the path last given to answer_dialogs for its kind, or an empty string
        // before that.
        switch (request.kind) {
        case dialog_kind::folder: return folder_;
        case dialog_kind::open_file: return open_file_;
        case dialog_kind::save_file: return save_file_;
        }
        return QString();
    });
    window_ = std::make_unique<main_window_c>();
    window_->show();
    if (start_up_now) start_up();
}

window_under_test::~window_under_test() {
    // A visible window may ask before quitting, so Yes is set beforehand to let close go through.
    if (window_ && window_->isVisible()) {
        answer("quit_warning", QMessageBox::Yes);
        window_->close();
    }
    window_.reset();
    // The start-up thread is waited on before its object is freed, and only after the window is
    // gone.
    if (auto* worker = static_cast<init_c*>(worker_.get())) worker->wait();
    worker_.reset();
    set_message_box_answerer({});
    set_dialog_answerer({});
    set_unknown_key_handler({});
    platform::test::set_disk_list(std::nullopt);
}

void window_under_test::start_up() {
    auto* worker = new init_c();
    worker_.reset(worker);
    bool finished = false;
    QObject::connect(worker, &init_c::init_finished, window_.get(), &main_window_c::on_init_finished);
    QObject::connect(worker, &init_c::init_finished, window_.get(), [&finished] { finished = true; });
    worker->start();
    // A start-up that never signals fails the test after the default timeout, but the test goes
    // on.
    EXPECT_TRUE(wait_for([&] { return finished; })) << "start-up did not finish";
}

QString window_under_test::last_text(const char* key) const {
    auto text = texts_.find(key);
    return text == texts_.end() ? QString() : text->second;
}

void window_under_test::answer_dialogs(const QString& folder, const QString& open_file, const QString& save_file) {
    folder_ = folder;
    open_file_ = open_file;
    save_file_ = save_file;
}

void window_under_test::click(QWidget* widget) {
    EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
}

void window_under_test::click_row(QAbstractItemView* view, int row, bool double_click) {
    const QModelIndex index = view->model()->index(row, 0);
    // The row is scrolled into view so its visual rect is on screen, and it is clicked at its
    // centre; a double click follows the single click only when asked for.
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    if (double_click) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

void window_under_test::click_top_bar(int button) {
    // Top-bar buttons are numbered from 1, and press and release are sent to the window itself at
    // the centre of the button's rect.
    const QPoint centre = window_->skin_buttons[button - 1]->button_rect.center();
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, centre);
}

int window_under_test::page() const {
    QWidget* const pages[] = {window_->home_window, window_->volume_window, window_->drive_window,
                              window_->partition_window, window_->recovery_window};
    // Returns the page's index in the array above, or -1 when none of them is current.
    for (int i = 0; i < 5; ++i)
        if (pages[i] == window_->current_page) return i;
    return -1;
}

// The old folder is saved before the change so the destructor can go back to it.
in_folder::in_folder(const std::string& path) : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

in_folder::~in_folder() {
    std::filesystem::current_path(previous_);
}

std::string demo_disk_copy(const std::string& path) {
    // Overwrites any file already at path, so each call starts from a fresh copy of the demo disk.
    std::filesystem::copy_file(TARNWELL_DEMO_DISK, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

}  // namespace e2e
