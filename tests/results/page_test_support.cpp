/*
 * Shared helpers for the recovery page tests: one QApplication for the whole run, a demo disk
 * built once by the project's script, seams that answer message boxes, file dialogs and folder
 * opening while an answers object lives, and helpers that walk the page's tree, press Recover and
 * read back what was written. recover_all_rows relies on wait_for from the header to pump events
 * first through the folder check, then through the worker, then through the events still queued at
 * the end.
 */
#include "tests/results/page_test_support.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "results/recovery_file.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
#include "skin/file_dialogs.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/test_support.h"

namespace page_test {

QApplication& application() {
    static int argc = 1;
    static char name[] = "recovery_page_tests";
    static char* argv[] = {name, nullptr};
    // QApplication keeps references to argc and argv, so they are static; the application is never
    // deleted.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

std::optional<std::string> demo_disk() {
    // The lambda runs once. A missing tool or a failing script is remembered as nullopt and not
    // retried.
    static std::optional<std::string> made = []() -> std::optional<std::string> {
        if (!test_support::have_fat_tools() || !test_support::have_tool("sfdisk"))
            return std::nullopt;
        const std::string path = std::string(TARNWELL_TEST_WORK_DIR) + "/demo/demo-disk.img";
        const std::string command = std::string("'") + TARNWELL_SOURCE_DIR + "/tools/demo/make-demo-disk.sh' '" + path +
                                    "' '" + TARNWELL_BINARY_DIR + "/tools/demo/make_demo_ntfs' >/dev/null 2>&1";
        if (test_support::run_command(command) != 0) return std::nullopt;
        return path;
    }();
    return made;
}

answers::answers() {
    set_message_box_answerer([this](const message_box_request& request) {
        shown.append(QString::fromLatin1(request.key));
        extras.append(request.text);
        if (auto it = reply.find(request.key); it != reply.end()) return it->second;
        // Keys with no listed reply get Yes when the box offers it, else Ok.
        return static_cast<int>(request.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
    });
    set_dialog_answerer([this](const dialog_request& request) {
        switch (request.kind) {
        case dialog_kind::folder:
            return folder;
        case dialog_kind::save_file:
            return save_file;
        case dialog_kind::open_file:
            return open_file;
        }
        // Not reached for the three kinds; an empty path is what a cancelled dialog gives.
        return QString();
    });
    set_open_local_path_seam(
        [this](const QUrl& url) {
            opened.append(url.toLocalFile());
            return true;
        },
        false);
}

answers::~answers() {
    set_message_box_answerer({});
    set_dialog_answerer({});
    // Clearing all three seams keeps them from writing into the fields of an object that no longer
    // exists.
    set_open_local_path_seam({}, std::nullopt);
}

QList<QModelIndex> tree_indexes(recovery_window_c& page) {
    QList<QModelIndex> all;
    TreeModel* model = page.tree_model();
    std::vector<QModelIndex> stack;
    // Rows go on the stack last to first so that row 0 pops first. With roots A and B, where A
    // holds A1, the order is A, A1, B.
    for (int row = model->rowCount() - 1; row >= 0; --row) stack.push_back(model->index(row, 0));
    while (!stack.empty()) {
        QModelIndex index = stack.back();
        stack.pop_back();
        all.append(index);
        for (int row = model->rowCount(index) - 1; row >= 0; --row) stack.push_back(model->index(row, 0, index));
    }
    return all;
}

void click_folder(recovery_window_c& page, const QModelIndex& index) {
    // The signal is emitted directly, with no mouse event.
    emit page.findChild<QTreeView*>("tv_dirtree")->clicked(index);
}

bool recover_all_rows(recovery_window_c& page) {
    MyHeaderView* header = page.header();
    // The header click toggles, so it is only made when not every row is ticked.
    if (!header->check_all_state()) QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    page.findChild<QPushButton*>("btn_recovery")->click();
    // The folder's checks run on a thread first; the worker starts when they end.
    return wait_for([&] { return !page.folder_check_running(); }) &&
           wait_for([&] { return page.worker() && !page.recovery_running(); }) &&
           wait_for([] { return true; }, 0) && (QCoreApplication::processEvents(), true);
}

std::map<QString, QByteArray> files_below(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be read gives an empty byte array instead of stopping the walk.
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

}  // namespace page_test
