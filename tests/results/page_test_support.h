#pragma once
// What the recovery page's tests share: an offscreen application, the demo disk built once per
// run, and answers for the page's message boxes, dialogs and folder opening.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QApplication;
class QModelIndex;
class recovery_window_c;

namespace page_test {

QApplication& application();

// The demo disk image, made on first use; nullopt when its tools are missing.
std::optional<std::string> demo_disk();

// Answers every message box and dialog while it lives; records the keys of the boxes shown.
class answers {
public:
    answers();
    ~answers();
    QStringList shown;                      // message keys, in order
    QStringList extras;                     // their extra texts
    std::map<QByteArray, int> reply;        // key -> button (default: Yes for questions, else Ok)
    QString folder, save_file, open_file;   // what the dialogs give ("" = cancelled)
    QStringList opened;                     // paths handed to the desktop
};

// Waits (processing events) until the condition holds, at most timeout_ms.
template <typename Condition>
bool wait_for(Condition condition, int timeout_ms = 30000);

// Every index of the page's tree, in pre-order.
QList<QModelIndex> tree_indexes(recovery_window_c& page);
// Clicks a folder of the tree (as the tree view's clicked signal).
void click_folder(recovery_window_c& page, const QModelIndex& index);
// Ticks every row with the header's tick box and presses Recover; waits for the folder's checks
// and then for the worker's end.
bool recover_all_rows(recovery_window_c& page);
// Every file below a folder, by path relative to it.
std::map<QString, QByteArray> files_below(const QString& folder);

}  // namespace page_test

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename Condition>
bool page_test::wait_for(Condition condition, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
