#pragma once
// ColorExtention: a colour as the effect layer takes it.
//
// Threads: a pure function; any thread.

#include <QColor>

class ColorExtention {
public:
    // The colour's red, green, blue and alpha in RGB (sRGB); a colour that cannot be
    // converted (an invalid one) gives fully transparent black.
    static QColor cicolor(const QColor& color);
};
