#pragma once
// The real main window over disk images, driven as a person would: clicks on its buttons,
// rows and top bar; message boxes and file dialogs answered through their seams.
#include <QMessageBox>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemView;
class QWidget;
class main_window_c;

namespace e2e {

// Waits for the condition, running the event loop; false after the timeout.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 30000);

class window_under_test {
public:
    // The disks the program sees, in order. The window is built and shown; start-up runs
    // unless told to wait.
    explicit window_under_test(const std::vector<std::string>& disks, bool start_up = true);
    ~window_under_test();

    main_window_c& window() { return *window_; }
    // Starts the real start-up worker and waits until the pages have their lists.
    void start_up();

    // The answer given to the next boxes of a key (Ok when none is set), and every key asked so far.
    void answer(const char* key, int button) { answers_[key] = button; }
    QStringList asked() const { return asked_; }
    void clear_asked() { asked_.clear(); }
    // The text shown with the last box of a key (the key's text and any extra line).
    QString last_text(const char* key) const;
    // What the next folder, open and save dialogs answer.
    void answer_dialogs(const QString& folder, const QString& open_file = {}, const QString& save_file = {});

    // Clicks.
    void click(QWidget* widget);
    void click_row(QAbstractItemView* view, int row, bool double_click = false);
    // Top-bar mode buttons 1 (normal scan), 2 (partition search), 3 (deep scan).
    void click_top_bar(int button);
    // The page shown now (0 home ... 4 recovery).
    int page() const;

private:
    std::unique_ptr<main_window_c> window_;
    std::unique_ptr<QObject> worker_;
    std::map<QByteArray, int> answers_;
    std::map<QByteArray, QString> texts_;
    QStringList asked_;
    QString folder_, open_file_, save_file_;
};

// Runs the test in a folder of its own: what the program writes into its current folder
// (the saved first sector of a repaired disk) lands there.
class in_folder {
public:
    explicit in_folder(const std::string& path);
    ~in_folder();

private:
    std::string previous_;
};

// The demo disk made once per build (a CTest fixture), copied to a fresh file.
std::string demo_disk_copy(const std::string& path);

}  // namespace e2e
