/*
 * Builds the home page from its form, gives both buttons picture style sheets in the user's
 * language and routes their clicks to the main window's slots. On resize the buttons keep their
 * bottom edge at 45% of the height. The page paints the background strip, the panel picture and
 * three translated lines itself, so the form's label stays hidden.
 */
#include "app/home_window.h"

#include <QPainter>

#include "skin/button_style_sheet.h"
#include "skin/language.h"
#include "skin/skin_pixmap.h"

namespace {

QString home_button_sheet(const char* base) {
    // With language_code() "en" and base "btn_start_scan", stem is
    // "/images/multilang/en/btn_start_scan", and the sheet gets its 1.png, 2.png and 3.png.
    const QString stem = QStringLiteral("/images/multilang/") + language_code() + QLatin1Char('/') + QLatin1String(base);
    return button_style_sheet(stem + QStringLiteral("1.png"), stem + QStringLiteral("2.png"), stem + QStringLiteral("3.png"));
}

}  // namespace

home_window_c::home_window_c(QWidget* main_window_, QWidget* parent) : QWidget(parent), main_window(main_window_) {
    setupUi(this);
    lbl_wenzi->setGeometry(55, 262, 692, 188);
    btn_start->setGeometry(40, 105, 330, 106);
    btn_resume->setGeometry(425, 105, 323, 106);
    btn_start->setStyleSheet(home_button_sheet("btn_start_scan"));
    btn_resume->setStyleSheet(home_button_sheet("btn_resume_recovery"));
    connect(btn_start, SIGNAL(clicked()), main_window, SLOT(on_click_home_start()));
    connect(btn_resume, SIGNAL(clicked()), main_window, SLOT(on_click_home_resume()));
    // The panel is painted by the page itself.
    lbl_wenzi->hide();
}

void home_window_c::resizeEvent(QResizeEvent* event) {
    const int h = height();
    // Each button's bottom lands at 0.45h: for h = 600 and a height of 106, y = 600 − (330 + 106)
    // = 164.
    btn_start->move(btn_start->x(), int(h - (0.55 * h + btn_start->height())));
    btn_resume->move(btn_resume->x(), int(h - (0.55 * h + btn_resume->height())));
    lbl_wenzi->move(lbl_wenzi->x(), h - lbl_wenzi->height() - 60);
    QWidget::resizeEvent(event);
}

QFont home_window_c::text_font() {
    return QFont(QStringLiteral("arial"), 8);
}

void home_window_c::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().window());
    const QPixmap strip = skin_pixmap(QStringLiteral(":/images/background/bai.png"));
    // A pixmap brush tiles, so the strip repeats across the whole width at its device-independent
    // height.
    p.fillRect(QRect(0, 0, w, int(strip.deviceIndependentSize().height())), QBrush(strip));
    p.drawPixmap(55, h - 240, skin_pixmap(QStringLiteral(":/images/home/wenzi.png")));
    p.setFont(text_font());
    p.setPen(QColor(91, 135, 201));
    p.drawText(70, h - 190, lookup_text("home_text1"));
    p.drawText(70, h - 140, lookup_text("home_text2"));
    p.drawText(70, h - 90, lookup_text("home_text3"));
}
