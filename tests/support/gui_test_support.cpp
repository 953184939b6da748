/*
 * Shared set-up for the widget tests: one application object made on the first call and kept for
 * the whole program, and the shipped language file loaded into the program's dictionary. It also
 * provides scope-bound answerers and a scratch current folder. Each answerer installs a callback
 * capturing `this` when constructed and clears it when destroyed. A second live answerer therefore
 * replaces the first's callback, and destroying either one leaves none installed.
 */
#include "tests/support/gui_test_support.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "skin/language.h"
#include "skin/language_keys.h"

namespace gui_test {

void ensure_application() {
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "tarnwell_gui_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        new QApplication(argc, argv);  // lives for the whole test program
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qmetaobject.connectslotsbyname=false"));
    }
    // The handler is installed on every call, not only when the application is made.
    set_unknown_key_handler([](const QByteArray& key) {
        ADD_FAILURE() << "lookup of a key missing from the key list: " << key.constData();
    });
}

QString shipped_language_file() {
    return QStringLiteral(TARNWELL_SOURCE_DIR "/app/language.ini");
}

void load_shipped_language(const QString& name) {
    language_texts.clear();
    language_list.clear();
    language_index = 0;
    load_language_file(shipped_language_file(), QStringLiteral("English"), false);
    load_language_file(shipped_language_file(), name, true);
}

box_answers::box_answers(int a) : answer(a) {
    set_message_box_answerer([this](const message_box_request& r) {
        keys.push_back(r.key);
        titles.push_back(r.title);
        texts.push_back(r.text);
        parents.push_back(r.parent);
        // Every box is recorded before it is decided, so decide sees the same box the vectors
        // hold.
        return decide ? decide(r) : answer;
    });
}

box_answers::~box_answers() {
    set_message_box_answerer({});
}

dialog_answers::dialog_answers(QString a) : answer(std::move(a)) {
    set_dialog_answerer([this](const dialog_request& r) {
        requests.push_back(r);
        return answer;
    });
}

dialog_answers::~dialog_answers() {
    set_dialog_answerer({});
}

scratch_current_folder::scratch_current_folder() : previous(QDir::currentPath()) {
    // The static vector keeps each QTemporaryDir alive until exit, so a folder outlives its
    // scratch_current_folder. Each QTemporaryDir removes its folder when destroyed.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;  // removed at exit
    folders.push_back(std::make_unique<QTemporaryDir>());
    folder = folders.back()->path();
    QDir::setCurrent(folder);
}

scratch_current_folder::~scratch_current_folder() {
    // The previous folder is restored, but the scratch folder itself stays until exit.
    QDir::setCurrent(previous);
}

}  // namespace gui_test
