#pragma once
// The edition's product name ("Quenmark" or "Pellbrook"): window title and two message titles.
// Each executable links the edition library that defines it.
#include <QString>

QString product_name();
