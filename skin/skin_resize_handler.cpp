/*
 * Filters the skinned window's own events: each mouse press, move and release goes first to the
 * window's handler and then to the drag logic here, and the filter consumes it so the window does
 * not get it a second time. A left press on a border band starts a system resize, and a press the
 * window has marked as on its free top bar starts a system move. Where the window manager refuses
 * either, the press records the start point and geometry and later moves apply the mouse delta to
 * them. A release, or a move without the left button, ends that fallback drag.
 */
#include "skin/skin_resize_handler.h"

#include <QMouseEvent>
#include <QWindow>

#include "skin/skin_widget.h"

// Parented to the window, so it is deleted together with it.
QSkinWidgetResizeHandler::QSkinWidgetResizeHandler(QSkinWidget* w) : QObject(w), window(w) {
    window->installEventFilter(this);
}

Qt::Edges QSkinWidgetResizeHandler::edges_at(const QPoint& p) const {
    Qt::Edges edges;
    if (p.x() < border_width) edges |= Qt::LeftEdge;
    if (p.x() >= window->width() - border_width) edges |= Qt::RightEdge;
    if (p.y() < border_width) edges |= Qt::TopEdge;
    if (p.y() >= window->height() - border_width) edges |= Qt::BottomEdge;
    return edges;
}

bool QSkinWidgetResizeHandler::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The window's handler runs before press because it decides moving_enabled for this very
        // press.
        window->mousePressEvent(mouse);
        if (mouse->button() == Qt::LeftButton) press(mouse);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        window->mouseMoveEvent(mouse);
        move(mouse);
        return true;
    }
    case QEvent::MouseButtonRelease:
        window->mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        release();
        return true;
    case QEvent::WindowActivate:
        // Repaints on activation, yet returns false so the window still gets the event.
        window->update();
        return false;
    default:
        return false;
    }
}

void QSkinWidgetResizeHandler::press(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    Qt::Edges edges = edges_at(pos);
    for (const auto* button : window->skin_buttons)
        if (button->contains(pos, window->rect())) edges = {};  // the system buttons reach the border
    QWindow* handle = window->windowHandle();
    // Cleared first, so a press that starts nothing, or one the window manager takes over, leaves
    // no fallback drag behind.
    drag = drag_e::none;
    // Resizing by the border is always on; moving only after a press on the free top bar.
    if (edges) {
        if (handle && handle->startSystemResize(edges)) return;
        drag = drag_e::resize;
        drag_edges = edges;
    } else if (moving_enabled) {
        if (handle && handle->startSystemMove()) return;
        drag = drag_e::move;
    } else {
        return;
    }
    // Only the fallback reaches this point; move measures its delta from this global point and
    // applies it to this geometry.
    drag_start_global = event->globalPosition().toPoint();
    drag_start_geometry = window->geometry();
}

void QSkinWidgetResizeHandler::move(QMouseEvent* event) {
    if (drag == drag_e::none) {
        const Qt::Edges edges = edges_at(event->position().toPoint());
        // With no drag a move only sets the cursor; top-left and bottom-right corners share one
        // diagonal shape, the other two corners the other.
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge), vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (!edges) window->unsetCursor();
        else if (horizontal && vertical)
            window->setCursor(((edges & Qt::LeftEdge) != 0) == ((edges & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor
                                                                                              : Qt::SizeBDiagCursor);
        else window->setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        return;
    }
    // A move without the left button held ends the drag even though no release arrived.
    if (!(event->buttons() & Qt::LeftButton)) {
        drag = drag_e::none;
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - drag_start_global;
    if (drag == drag_e::move) {
        window->move(drag_start_geometry.topLeft() + delta);
        return;
    }
    QRect g = drag_start_geometry;
    const QSize min = window->minimumSize();
    // Each dragged edge stops where the window would shrink below its minimum: with left 100,
    // right 399 and minimum width 200, the left edge goes no further right than 200.
    if (drag_edges & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - min.width()));
    if (drag_edges & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() + min.width() - 1));
    if (drag_edges & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - min.height()));
    if (drag_edges & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + min.height() - 1));
    window->setGeometry(g);
}

void QSkinWidgetResizeHandler::release() {
    drag = drag_e::none;
}
