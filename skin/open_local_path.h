#pragma once
// Opens a local file or folder with the desktop's program for it (the help page, a recovery's
// target folder). Running as root it opens nothing (that would start a browser or a file
// manager with root rights) and shows the path in the message "root_open_path" instead.
// User-interface thread only. True when the path was handed to the desktop.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

bool open_local_path(QWidget* parent, const QString& path);

// Tests: opener replaces the desktop call; running_as_root replaces the effective-user check.
// Empty values restore the real ones.
void set_open_local_path_seam(std::function<bool(const QUrl&)> opener, std::optional<bool> running_as_root);
