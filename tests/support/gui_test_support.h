#pragma once
// Helpers for widget tests (QT_QPA_PLATFORM=offscreen): the application object, the shipped
// language file, and answering message boxes and dialogs without a person.
#include <QByteArray>
#include <QDir>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

#include "skin/file_dialogs.h"
#include "skin/message_box.h"

namespace gui_test {

// The one QApplication of the test program (made on first use). It also makes a lookup of a
// language key that is not on the program's key list fail the running test.
void ensure_application();

// The language file shipped with the program (source tree).
QString shipped_language_file();
// Empties the dictionary and loads English, then the named language, from the shipped file.
void load_shipped_language(const QString& name = QStringLiteral("English"));

// While alive, answers every message box with `answer` (or with `decide`, when set) and keeps
// the keys asked, in order.
class box_answers {
public:
    explicit box_answers(int answer = QMessageBox::Ok);
    ~box_answers();
    std::vector<QByteArray> keys;
    std::vector<QString> titles;
    std::vector<QString> texts;
    std::vector<QWidget*> parents;
    int answer;
    std::function<int(const message_box_request&)> decide;
};

// While alive, answers every file or folder dialog with `answer` and keeps the requests.
class dialog_answers {
public:
    explicit dialog_answers(QString answer = QString());
    ~dialog_answers();
    std::vector<dialog_request> requests;
    QString answer;
};

// While alive, the current folder is a fresh scratch folder (settings files land there).
class scratch_current_folder {
public:
    scratch_current_folder();
    ~scratch_current_folder();
    QString path() const { return folder; }

private:
    QString previous, folder;
};

}  // namespace gui_test
