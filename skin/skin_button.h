#pragma once
// Skin buttons: plain objects (not widgets) drawn and hit-tested by the skinned window, with
// three images (normal, hover, pressed) and a handler that is a member of the window class.
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <array>

#include "skin/skin_pixmap.h"

enum button_state_e { button_normal = 0, button_hover = 1, button_pressed = 2 };

template <typename W>
class button_c {
public:
    using handler_t = void (W::*)();

    virtual void setup(const QString& normal, const QString& hover, const QString& pressed, const QRect& rect,
                       const QString& text) {
        set_images(normal, hover, pressed);
        button_rect = rect;
        button_text = text;
    }
    virtual bool contains(const QPoint& point, const QRect& window_rect) const = 0;
    virtual void draw(QPainter& painter, const QRect& window_rect) const = 0;
    virtual void set_images(const QString& normal, const QString& hover, const QString& pressed) {
        button_images = {skin_pixmap(normal), skin_pixmap(hover), skin_pixmap(pressed)};
    }
    virtual ~button_c() = default;

    std::array<QPixmap, 3> button_images;
    int button_state = button_normal;
    QRect button_rect;
    QString button_text;  // never drawn
    handler_t click_handler = nullptr;

protected:
    const QPixmap& current_image() const { return button_images[size_t(button_state)]; }
};

// A button placed from the window's left edge.
template <typename W>
class top_button_c : public button_c<W> {
public:
    bool contains(const QPoint& point, const QRect&) const override { return this->button_rect.contains(point); }
    void draw(QPainter& painter, const QRect&) const override {
        painter.drawPixmap(this->button_rect.topLeft(), this->current_image());
    }
};

// A button whose rectangle is measured leftwards from the window's right edge, so it keeps its
// place at the top right whatever the window's width.
template <typename W>
class system_button_c : public button_c<W> {
public:
    bool contains(const QPoint& point, const QRect& window_rect) const override {
        return this->button_rect.contains(QPoint(window_rect.right() - point.x(), point.y()));
    }
    void draw(QPainter& painter, const QRect& window_rect) const override {
        painter.drawPixmap(window_rect.right() - this->button_rect.right(), this->button_rect.top(),
                           this->current_image());
    }
};
