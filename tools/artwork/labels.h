#pragma once
// The words painted into the language-dependent pictures, one row per picture-folder code.
#include <QString>

struct picture_labels_s {
    const char* code;
    const char* top[3];         // mode buttons: normal scan, partition search, deep scan
    const char* start[2];       // home start button: title, line below
    const char* resume[2];      // home resume button: title, line below
};

extern const picture_labels_s picture_labels[10];
