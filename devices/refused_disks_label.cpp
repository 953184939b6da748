/*
 * Shows the published disk check as a red, word-wrapped line between the list and the buttons.
 * show_check builds the full text, puts describe() in the tool tip and elides. Each resize elides
 * the full text again to fit the new width.
 */
#include "devices/refused_disks_label.h"

#include <QFontMetrics>

#include "devices/refused_disks.h"
#include "skin/language.h"

refused_disks_label_c::refused_disks_label_c(QWidget* page) : QLabel(page) {
    setObjectName(QStringLiteral("lbl_refused"));
    setFont(QFont(QStringLiteral("Arial"), 9));
    setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hide();
}

void refused_disks_label_c::show_check(const disk_check_s& check) {
    QStringList disks;
    for (const refused_disk_s& disk : check.refused) disks << disk.path + QStringLiteral(" (") + disk.reason + ')';
    // The text is empty when no disk was refused, and the label is then hidden.
    full_text_ = disks.isEmpty() ? QString() : lookup_text("disks_refused") + ' ' + disks.join(QStringLiteral("; "));
    setToolTip(check.describe());
    elide();
    setVisible(!disks.isEmpty());
}

void refused_disks_label_c::place(int page_width, int page_height) {
    // The label is 37 high from h - 93, so it ends at h - 56, two pixels above the buttons at h -
    // 54.
    setGeometry(25, page_height - 93, page_width - 50, 37);
}

void refused_disks_label_c::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Two lines at most: cut the text to about two widths of the label.
void refused_disks_label_c::elide() {
    const QFontMetrics metrics(font());
    // The budget is two label widths less eight average characters, never below zero. For example,
    // a 700 px label with 6 px characters keeps 1352 px of text, about two wrapped lines.
    setText(metrics.elidedText(full_text_, Qt::ElideRight, qMax(0, 2 * width() - metrics.averageCharWidth() * 8)));
}
