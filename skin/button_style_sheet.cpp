/*
 * Builds a style sheet that gives a push button its own resource image for the normal, hover and
 * pressed states.
 */
#include "skin/button_style_sheet.h"

QString button_style_sheet(const QString& normal, const QString& hover, const QString& pressed) {
    return QStringLiteral("QPushButton{ border-image: url(:%1); }QPushButton:hover{ border-image: url(:%2);}"
                          "QPushButton:pressed{  border-image: url(:%3);}")
        .arg(normal, hover, pressed);
}
