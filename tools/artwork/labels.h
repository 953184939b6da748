#pragma once
// The words painted into the language-dependent pictures, one row per picture-folder code.
#include <QString>

#include "draw.h"

struct picture_labels_s {
    const char* code;
    const char* top[3];         // mode buttons: normal scan, partition search, deep scan
    const char* start[2];       // home start button: title, line below
    const char* resume[2];      // home resume button: title, line below
};

extern const picture_labels_s picture_labels[10];

// Where the labels lie in their pictures.
// Mode button (95 x 70): below its 36-pixel icon, room for two lines.
inline const label_box top_label{QRectF(1, 40, 93, 28), 12, true, true};
// Home button (its width w, 106 high): right of its round icon, the title over one line.
inline label_box home_title(int w) {
    return {QRectF(92, 16, w - 104, 40), 22, true, false};
}
inline label_box home_line(int w) {
    return {QRectF(92, 54, w - 104, 34), 13, false, true};
}
