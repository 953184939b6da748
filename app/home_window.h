#pragma once
// The home page: two picture buttons in the user's language (start a scan, resume from a scan
// file) over a painted panel with three lines of introduction.
#include <QWidget>

#include "ui_HomeForm.h"

class home_window_c : public QWidget, public Ui::HomeForm {
    Q_OBJECT
public:
    // main_window receives the two buttons' clicks (on_click_home_start, on_click_home_resume).
    explicit home_window_c(QWidget* main_window, QWidget* parent = nullptr);

    // The three lines of introduction: their font, and the width they have in the panel.
    static QFont text_font();
    static constexpr int text_room = 692 - (70 - 55) - 10;  // panel width, indent, right margin

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* main_window;
};
