#pragma once
// The file and folder dialogs of the program, with a seam that lets tests answer them.
// Each returns the path chosen, or an empty string when the user cancelled.
#include <QString>
#include <functional>

class QWidget;

QString choose_folder(QWidget* parent, const QString& caption, const QString& start_folder);
QString choose_open_file(QWidget* parent, const QString& caption, const QString& start_folder, const QString& filter);
QString choose_save_file(QWidget* parent, const QString& caption, const QString& start_path, const QString& filter);

enum class dialog_kind { folder, open_file, save_file };
struct dialog_request {
    dialog_kind kind;
    QWidget* parent;
    QString caption;
    QString start;
    QString filter;
};
// Tests: answers every dialog instead of a person; an empty function restores the dialogs.
void set_dialog_answerer(std::function<QString(const dialog_request&)> answerer);
// How many dialogs are open now.
int open_dialogs();
