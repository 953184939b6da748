#pragma once
#include <QString>

// The style sheet of a three-image picture button; paths without the leading colon
// ("/images/...").
QString button_style_sheet(const QString& normal, const QString& hover, const QString& pressed);
