#pragma once
// The palette of the program's pictures: the light blues of the pages (row tint, list border,
// progress background, heading text) with one deeper blue for the top bar, white line art on
// it, and a red kept for close and for a nearly full volume.
#include <QColor>

namespace palette {
inline const QColor bar_top(74, 146, 222);      // top bar gradient, top
inline const QColor bar_bottom(38, 104, 180);   // top bar gradient, bottom
inline const QColor frame(34, 92, 160);         // window edges
inline const QColor frame_inner(139, 184, 241); // 1-px line inside the edges, list borders
inline const QColor heading(91, 135, 201);      // texts on pages
inline const QColor pale(226, 240, 253);        // progress background
inline const QColor row(241, 250, 255);         // even rows
inline const QColor selection(81, 149, 206);    // selected rows, ticks, progress fill
inline const QColor button_top(98, 163, 232);   // page buttons
inline const QColor button_bottom(52, 120, 200);
inline const QColor accent_top(54, 178, 160);   // the one action button that starts work
inline const QColor accent_bottom(28, 138, 124);
inline const QColor close_red(214, 54, 56);
inline const QColor used_green(92, 184, 92);
inline const QColor used_red(222, 76, 64);
inline const QColor folder(240, 190, 70);
inline const QColor text_dark(40, 60, 90);
}  // namespace palette
