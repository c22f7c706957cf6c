#pragma once
// TimelineLook: the colours every timeline item shares: the frame of a chosen item and
// the frame of an item that would accept a dragged template.
//
// Threads: any thread (plain values).

#include <QColor>

namespace fm::timeline {

// RGB (251, 207, 15)/255.
inline QColor chosenColour()
{
    return QColor::fromRgbF(251 / 255.0, 207 / 255.0, 15 / 255.0);
}

// RGB (0.8, 0, 0).
inline QColor acceptColour()
{
    return QColor::fromRgbF(0.8, 0.0, 0.0);
}

} // namespace fm::timeline
