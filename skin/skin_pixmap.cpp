#include "skin/skin_pixmap.h"

#include <QGuiApplication>

QPixmap skin_pixmap(const QString& path) {
    // The highest ratio of all screens, as QIcon takes it: a window moved to the sharper
    // screen stays crisp, and the lower one scales the picture down.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot > path.lastIndexOf(QLatin1Char('/'))) {
            QPixmap sharp;
            if (sharp.load(QString(path).insert(dot, QStringLiteral("@2x")))) {
                sharp.setDevicePixelRatio(2.0);
                return sharp;
            }
        }
    }
    return QPixmap(path);
}
