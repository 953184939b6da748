#pragma once
// The one message box of the program: a modal warning box with the picture ":/images/top.ico",
// a title, the text of a language key (and any extra text below it), the given buttons and
// parent. Returns the button pressed (QMessageBox::Ok, Yes or No). With no buttons given the
// box supplies its own Ok.
#include <QMessageBox>
#include <QString>
#include <functional>

int message_box(QWidget* parent, const char* key, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                const QString& extra_text = QString(), const QString& title = QStringLiteral("Tarnwell"));

// How many message boxes are open now (a box counts from its creation until it has returned).
int open_message_boxes();

// Tests: a box built but not run; the answerer gives the button pressed. The count of open
// boxes includes the box while the answerer runs.
struct message_box_request {
    QMessageBox* box;
    QByteArray key;
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    QWidget* parent;
};
using message_box_answerer = std::function<int(const message_box_request&)>;
// An empty answerer runs boxes for a person again.
void set_message_box_answerer(message_box_answerer answerer);
