/*
 * Supplies the product name from the build's TARNWELL_PRODUCT_NAME macro.
 */
#include "skin/product_name.h"

QString product_name() {
    return QStringLiteral(TARNWELL_PRODUCT_NAME);
}
