/*
 * Brings a colour of any spec to RGB, testing validity first.
 */
#include "Fenmoor/Source/Control/ColorExtention.h"

QColor ColorExtention::cicolor(const QColor& color)
{
    if (!color.isValid()) {
        return QColor(0, 0, 0, 0);
    }
    return color.toRgb();
}
