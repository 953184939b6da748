/*
 * Routes every dialog through run. run moves a start under root's folders to the invoking user's
 * home and counts the dialog as open while it lasts. It then either asks the test answerer or
 * shows the matching QFileDialog.
 */
#include "skin/file_dialogs.h"

#include <QFileDialog>

#include "platform/user_files.h"

namespace {

int open_count = 0;

std::function<QString(const dialog_request&)>& answerer() {
    // A function-local static, so the answerer exists before the first dialog whatever the order
    // of static initialization.
    static std::function<QString(const dialog_request&)> a;
    return a;
}

// Root running for a user (pkexec starts in /root, with root's HOME): a dialog that would
// start in root's folders starts in that user's home instead, from the passwd entry.
QString user_start(const QString& start) {
    if (!platform::invoking_user().present) return start;
    const QString home = QString::fromStdString(platform::user_home());
    // Starts inside the user's home are kept: with home "/home/u", "/home/u/x" is kept, while
    // "/home/ux" and "/root" become "/home/u".
    if (home.isEmpty() || start == home || start.startsWith(home + QLatin1Char('/'))) return start;
    return home;
}

QString run(dialog_request request) {
    request.start = user_start(request.start);
    // The count rises before the dialog and falls after it returns, so open_dialogs also counts a
    // dialog a test is answering.
    ++open_count;
    QString chosen;
    if (answerer()) {
        chosen = answerer()(request);
    } else {
        switch (request.kind) {
        case dialog_kind::folder:
            chosen = QFileDialog::getExistingDirectory(request.parent, request.caption, request.start);
            break;
        case dialog_kind::open_file:
            chosen = QFileDialog::getOpenFileName(request.parent, request.caption, request.start, request.filter);
            break;
        case dialog_kind::save_file:
            chosen = QFileDialog::getSaveFileName(request.parent, request.caption, request.start, request.filter);
            break;
        }
    }
    --open_count;
    return chosen;
}

}  // namespace

QString choose_folder(QWidget* parent, const QString& caption, const QString& start_folder) {
    return run({dialog_kind::folder, parent, caption, start_folder, QString()});
}

QString choose_open_file(QWidget* parent, const QString& caption, const QString& start_folder, const QString& filter) {
    return run({dialog_kind::open_file, parent, caption, start_folder, filter});
}

QString choose_save_file(QWidget* parent, const QString& caption, const QString& start_path, const QString& filter) {
    return run({dialog_kind::save_file, parent, caption, start_path, filter});
}

void set_dialog_answerer(std::function<QString(const dialog_request&)> a) {
    answerer() = std::move(a);
}

int open_dialogs() {
    return open_count;
}
