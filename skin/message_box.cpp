/*
 * Builds each warning box from a language text, then either runs it modally or, when a test
 * answerer is set, hands the built box to it; a scoped counter tracks the boxes in progress.
 */
#include "skin/message_box.h"

#include <QPixmap>

#include "skin/language.h"
#include "skin/skin_pixmap.h"

namespace {

int open_boxes = 0;

message_box_answerer& answerer() {
    static message_box_answerer a;
    return a;
}

struct open_box_count {
    open_box_count() { ++open_boxes; }
    ~open_box_count() { --open_boxes; }
};

}  // namespace

int message_box(QWidget* parent, const char* key, QMessageBox::StandardButtons buttons, const QString& extra_text,
                const QString& title) {
    // Declared first, so the count covers the answerer call and the modal loop and drops on every
    // return.
    open_box_count counted;
    QString text = lookup_text(key);
    // The blank line goes in only when the key's text is non-empty; for an empty text the box
    // shows extra_text alone.
    if (!extra_text.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + extra_text;
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setIconPixmap(skin_pixmap(QStringLiteral(":/images/top.ico")));
    if (answerer()) return answerer()({&box, QByteArray(key), text, title, buttons, parent});
    return box.exec();
}

int open_message_boxes() {
    return open_boxes;
}

void set_message_box_answerer(message_box_answerer a) {
    answerer() = std::move(a);
}
