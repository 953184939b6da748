#pragma once
// Moves the skinned window when it is dragged by its free top bar and resizes it when it is
// dragged by its border, through the window manager (startSystemMove / startSystemResize),
// with a plain mouse-delta fallback where the window manager offers neither (for example Xvfb
// without a window manager). It also hands the window's own mouse events to its press, move
// and release handlers, once each.
#include <QObject>
#include <QPoint>
#include <QRect>

class QSkinWidget;
class QMouseEvent;

class QSkinWidgetResizeHandler : public QObject {
    Q_OBJECT
public:
    explicit QSkinWidgetResizeHandler(QSkinWidget* window);

    void set_moving_enabled(bool on) { moving_enabled = on; }
    bool is_moving_enabled() const { return moving_enabled; }

    // The band along the border that resizes (in pixels).
    static constexpr int border_width = 4;
    // The window edges under a point: Qt::Edges of the border bands it lies in.
    Qt::Edges edges_at(const QPoint& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release();

    QSkinWidget* window;
    bool moving_enabled = false;
    // The fallback drag in progress.
    enum class drag_e { none, move, resize } drag = drag_e::none;
    Qt::Edges drag_edges;
    QPoint drag_start_global;
    QRect drag_start_geometry;
};
