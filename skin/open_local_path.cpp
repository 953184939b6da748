/*
 * Hands a path to the desktop unless the effective user is root, with test overrides for the
 * opener and the root check kept in file statics.
 */
#include "skin/open_local_path.h"

#include <QDesktopServices>
#include <QDir>
#include <unistd.h>

#include "skin/message_box.h"

namespace {

std::function<bool(const QUrl&)> test_opener;
std::optional<bool> test_root;

bool running_as_root() {
    // An override of false reports a non-root run even under root.
    return test_root ? *test_root : geteuid() == 0;
}

}  // namespace

bool open_local_path(QWidget* parent, const QString& path) {
    if (running_as_root()) {
        message_box(parent, "root_open_path", QMessageBox::Ok, QDir::toNativeSeparators(path));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    return test_opener ? test_opener(url) : QDesktopServices::openUrl(url);
}

void set_open_local_path_seam(std::function<bool(const QUrl&)> opener, std::optional<bool> as_root) {
    test_opener = std::move(opener);
    test_root = as_root;
}
