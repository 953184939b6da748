/*
 * Implements the frameless skinned main window: it draws its own frame from four edge pictures
 * into a cached pixmap, draws the skin buttons over it and turns clicks on them into calls of
 * their member handlers. The resize handler filters the window's mouse events and calls the press,
 * move and release handlers before it decides on moving or resizing, so mousePressEvent decides
 * whether a press may move the window. The settings menu offers the language sections, help and
 * exit; a new language is saved and takes effect at the next start. Closing asks for confirmation,
 * and only one such question is open at a time.
 */
#include "skin/skin_widget.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "skin/help_file.h"
#include "skin/language.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/product_name.h"
#include "skin/settings.h"
#include "skin/skin_pixmap.h"
#include "skin/skin_resize_handler.h"

namespace {

QString system_image(const char* name, int state) {
    // For the name "maxButton" and state 2 the path is ":/images/system/maxButton2.png".
    return QStringLiteral(":/images/system/%1%2.png").arg(QLatin1String(name)).arg(state);
}

QString top_image(int button, int state) {
    // The top buttons' pictures come from the chosen language's folder; button 1 in state 3 is
    // "btn_top13.png" there.
    return QStringLiteral(":/images/multilang/%1/btn_top%2%3.png").arg(language_code()).arg(button).arg(state);
}

// A picture's size in the window's units (an "@2x" picture has twice as many pixels).
QSize logical_size(const QPixmap& picture) {
    return picture.deviceIndependentSize().toSize();
}

// Draws the part of a picture given in logical units onto the target rectangle.
void draw_piece(QPainter& p, const QRect& target, const QPixmap& picture, const QRect& source) {
    // The source rectangle is scaled by the picture's ratio because drawPixmap reads it in the
    // picture's pixels: at ratio 2 a piece 64 units wide reads 128 pixels.
    const qreal r = picture.devicePixelRatio();
    p.drawPixmap(QRectF(target), picture, QRectF(source.x() * r, source.y() * r, source.width() * r, source.height() * r));
}

template <typename B>
B* make_button(const QString& normal, const QString& hover, const QString& pressed, const QRect& rect,
               void (QSkinWidget::*handler)()) {
    // Each button is allocated here; skin_buttons owns it and the destructor deletes it.
    auto* button = new B;
    button->setup(normal, hover, pressed, rect, QString());
    button->click_handler = handler;
    return button;
}

}  // namespace

QSkinWidget::QSkinWidget(QWidget* parent) : QWidget(parent) {
    logo_image = skin_pixmap(QStringLiteral(":/images/top/logo.png"));
    build_buttons();
    build_settings_menu();
    setWindowFlags(Qt::FramelessWindowHint);
    // Translucent so that a compositor can show the frame's soft edges; the frame art itself
    // is opaque, so without a compositor the margins show the frame's colours, never black.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(product_name());

    repaint_timer = new QTimer(this);
    connect(repaint_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaint_timer->start(400);
    // Tracking delivers moves with no button held, which the hover pictures and the resize cursors
    // depend on.
    setMouseTracking(true);

    edge_top = skin_pixmap(QStringLiteral(":/images/system/so.png"));
    edge_left = skin_pixmap(QStringLiteral(":/images/system/sl.png"));
    edge_right = skin_pixmap(QStringLiteral(":/images/system/sr.png"));
    edge_bottom = skin_pixmap(QStringLiteral(":/images/system/su.png"));
    // The margins equal the edge pictures' logical sizes, so child pages are laid out inside the
    // frame.
    setContentsMargins(logical_size(edge_left).width(), logical_size(edge_top).height(), logical_size(edge_right).width(),
                       logical_size(edge_bottom).height());

    // Created once the widget is set up; its constructor installs it as an event filter on this
    // window.
    resize_handler = new QSkinWidgetResizeHandler(this);
    style_dirty = true;
}

QSkinWidget::~QSkinWidget() {
    qDeleteAll(skin_buttons);
}

void QSkinWidget::build_buttons() {
    using top = top_button_c<QSkinWidget>;
    using sys = system_button_c<QSkinWidget>;
    void (QSkinWidget::*const top_handlers[3])() = {&QSkinWidget::on_top_normal_scan, &QSkinWidget::on_top_partition,
                                                    &QSkinWidget::on_top_deep_scan};
    // Three top buttons 95 by 70, 103 units apart from x 10: the second starts at 113, the third
    // at 216.
    for (int n = 1; n <= 3; ++n)
        skin_buttons.append(make_button<top>(top_image(n, 1), top_image(n, 2), top_image(n, 3),
                                             QRect(10 + 103 * (n - 1), 25, 95, 70), top_handlers[n - 1]));
    // System button rectangles are measured from the right edge: close takes the rightmost 30
    // units, then maximize, minimize and settings follow leftwards in steps of 30.
    skin_buttons.append(make_button<sys>(system_image("quiButton", 1), system_image("quiButton", 2),
                                         system_image("quiButton", 3), QRect(1, 1, 30, 21), &QSkinWidget::on_click_close));
    // max_button is kept in skin_buttons as well; the separate pointer lets maximize and restore
    // swap its pictures and its handler.
    max_button = make_button<sys>(system_image("maxButton", 1), system_image("maxButton", 2),
                                  system_image("maxButton", 3), QRect(31, 1, 30, 21), &QSkinWidget::on_click_maximize);
    skin_buttons.append(max_button);
    skin_buttons.append(make_button<sys>(system_image("minButton", 1), system_image("minButton", 2),
                                         system_image("minButton", 3), QRect(61, 1, 30, 21), &QSkinWidget::on_click_minimize));
    skin_buttons.append(make_button<sys>(system_image("settingButton", 1), system_image("settingButton", 2),
                                         system_image("settingButton", 3), QRect(91, 1, 30, 21),
                                         &QSkinWidget::on_click_setting));
}

void QSkinWidget::build_settings_menu() {
    auto* help = new QAction(lookup_text("menu_help"), this);
    auto* exit = new QAction(lookup_text("menu_exit"), this);
    connect(help, &QAction::triggered, this, &QSkinWidget::on_click_help);
    connect(exit, &QAction::triggered, this, &QSkinWidget::on_click_close);
    // A fixed title: a user who cannot read the current language still finds this entry.
    auto* languages = new QMenu(QStringLiteral("Language"), this);
    // Walked from the end, so the submenu lists the sections in reverse file order; each action
    // carries its index into language_list.
    for (qsizetype i = language_list.size(); i-- > 0;) {
        auto* action = new QAction(language_list.at(i), languages);
        action->setData(int(i));
        connect(action, &QAction::triggered, this, &QSkinWidget::on_click_language);
        languages->addAction(action);
    }
    settings_menu = new QMenu(this);
    settings_menu->addMenu(languages);
    settings_menu->addSeparator();
    settings_menu->addAction(help);
    settings_menu->addSeparator();
    settings_menu->addAction(exit);
}

// Rebuilds the cached frame at the current size: the top and bottom pictures keep their ends and
// stretch their middles, the side pictures stretch over the height between them, then the logo and
// the title go on top.
void QSkinWidget::updateStyle() {
    const int w = width(), h = height();
    const int lw = logical_size(edge_left).width(), rw = logical_size(edge_right).width();
    const int th = logical_size(edge_top).height(), bh = logical_size(edge_bottom).height();
    // Drawn at the screen's pixel ratio, so the frame stays as sharp as its pictures.
    const qreal ratio = devicePixelRatioF();
    // The pixmap has the window's size times the ratio in pixels but the window's size in units.
    frame_image = QPixmap((QSizeF(w, h) * ratio).toSize());
    frame_image.setDevicePixelRatio(ratio);
    // Opaque inside too: a page that leaves its background unpainted shows the window's
    // colour, never the black of a screen without a compositor.
    frame_image.fill(palette().color(QPalette::Window));
    QPainter p(&frame_image);
    // Nearest-pixel scaling for the stretched pieces.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int tw = logical_size(edge_top).width();
    // With a top picture 300 units wide and a window 800 wide, the corners copy units 0..63 and
    // 236..299, and units 64..235 are stretched over 672.
    draw_piece(p, QRect(0, 0, 64, th), edge_top, QRect(0, 0, 64, th));
    draw_piece(p, QRect(w - 64, 0, 64, th), edge_top, QRect(tw - 64, 0, 64, th));
    draw_piece(p, QRect(64, 0, w - 128, th), edge_top, QRect(64, 0, tw - 128, th));
    const int bw = logical_size(edge_bottom).width();
    draw_piece(p, QRect(lw, h - bh, w - lw - rw, bh), edge_bottom, QRect(lw, 0, bw - lw - rw, bh));
    draw_piece(p, QRect(0, h - bh, lw, bh), edge_bottom, QRect(0, 0, lw, bh));
    draw_piece(p, QRect(w - rw, h - bh, rw, bh), edge_bottom, QRect(bw - rw, 0, rw, bh));
    draw_piece(p, QRect(w - rw, th, rw, h - th - bh), edge_right, QRect(QPoint(0, 0), logical_size(edge_right)));
    draw_piece(p, QRect(0, th, lw, h - bh - th), edge_left, QRect(QPoint(0, 0), logical_size(edge_left)));
    // The logo sits 120 units in from the right edge, below the title row.
    p.drawPixmap(w - 120, 24, logo_image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Comic Sans MS")));
    p.drawText(10, 20, windowTitle());
    style_dirty = false;
}

void QSkinWidget::paintEvent(QPaintEvent*) {
    // The frame is rebuilt only after a resize; the pages are children and paint themselves.
    if (style_dirty || frame_image.deviceIndependentSize().toSize() != size() ||
        frame_image.devicePixelRatio() != devicePixelRatioF())
        updateStyle();
    QPainter p(this);
    // Source mode copies the frame's pixels, alpha included, rather than blending them over what
    // the translucent window held.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, frame_image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The buttons are then blended over the frame in list order.
    for (const auto* button : skin_buttons) button->draw(p, rect());
}

void QSkinWidget::resizeEvent(QResizeEvent* event) {
    style_dirty = true;
    QWidget::resizeEvent(event);
}

void QSkinWidget::closeEvent(QCloseEvent* event) {
    // A second close request while the question is open (Alt+F4 again) waits for its answer.
    if (asking_quit) {
        event->ignore();
        return;
    }
    // The flag is set only while confirm_quit runs; aboutToClose is emitted only when it returns
    // true.
    asking_quit = true;
    const bool quit = confirm_quit();
    asking_quit = false;
    if (!quit) {
        event->ignore();
        return;
    }
    emit aboutToClose();
    event->accept();
}

void QSkinWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Below the top bar no button lies and the press may not move the window; the resize handler
    // still checks the border bands.
    if (pos.y() > top_bar_height) {
        resize_handler->set_moving_enabled(false);
        return;
    }
    // A press on a button shows it pressed and forbids moving; a press on the free top bar allows
    // moving for this press.
    for (auto* button : skin_buttons) {
        if (!button->contains(pos, rect())) continue;
        resize_handler->set_moving_enabled(false);
        if (button->button_state != button_pressed) {
            button->button_state = button_pressed;
            update();
        }
        return;
    }
    resize_handler->set_moving_enabled(true);
}

void QSkinWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    for (auto* button : skin_buttons) {
        // Only a button under the pointer that is not in hover reacts; one in hover has not been
        // pressed since the pointer entered it, so its release does nothing.
        if (!button->contains(pos, rect()) || button->button_state == button_hover) continue;
        button->button_state = button_hover;
        update();
        event->accept();
        if (button->click_handler) (this->*(button->click_handler))();
        return;
    }
}

void QSkinWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The loop stops at the first button whose state changes, so one move updates at most one
    // button.
    for (auto* button : skin_buttons) {
        const bool hit = button->contains(pos, rect());
        if (hit && button->button_state == button_normal) {
            button->button_state = button_hover;
        } else if (!hit && button->button_state != button_normal) {
            button->button_state = button_normal;
        } else {
            continue;
        }
        update();
        return;
    }
}

// A double click on the free top bar acts as the maximize button, through whichever handler it
// holds now: maximize or restore.
void QSkinWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (pos.y() > top_bar_height) return;
    for (const auto* button : skin_buttons)
        if (button->contains(pos, rect())) return;
    if (max_button->click_handler) (this->*(max_button->click_handler))();
}

void QSkinWidget::on_click_close() {
    close();
}

void QSkinWidget::on_click_help() {
    open_local_path(this, help_file_path());
}

void QSkinWidget::on_click_language() {
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    // The index is the one build_settings_menu stored; picking the current language or an index
    // outside the list does nothing.
    const unsigned index = action->data().toUInt();
    if (index == language_index || index >= unsigned(language_list.size())) return;
    language_name = language_list.at(qsizetype(index));
    language_index = index;
    save_settings();
    // The new choice takes effect at the next start: nothing is reloaded now.
    message_box(this, "language_warning", QMessageBox::Ok);
}

void QSkinWidget::on_click_setting() {
    settings_menu->exec(QCursor::pos());
}

void QSkinWidget::on_click_minimize() {
    // Every button is reset before minimising, so none shows its hover or pressed picture when the
    // window comes back.
    for (auto* button : skin_buttons) button->button_state = button_normal;
    showMinimized();
}

void QSkinWidget::on_click_maximize() {
    // Maximize swaps the button to the restore pictures and handler before resizing and restore
    // swaps back, so one button toggles both ways.
    max_button->set_images(system_image("resumeButton", 1), system_image("resumeButton", 2),
                           system_image("resumeButton", 3));
    max_button->click_handler = &QSkinWidget::on_click_restore;
    toggle_size();
}

void QSkinWidget::on_click_restore() {
    max_button->set_images(system_image("maxButton", 1), system_image("maxButton", 2), system_image("maxButton", 3));
    max_button->click_handler = &QSkinWidget::on_click_maximize;
    toggle_size();
}

void QSkinWidget::toggle_size() {
    // The program's own maximize: the window state stays normal, only the geometry changes.
    if (normal_size) {
        // The geometry is saved before taking the primary screen's available area and restored on
        // the next call; with no primary screen the geometry stays but the flag still flips.
        saved_geometry = saveGeometry();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) setGeometry(screen->availableGeometry());
    } else {
        restoreGeometry(saved_geometry);
    }
    normal_size = !normal_size;
    update();
}
