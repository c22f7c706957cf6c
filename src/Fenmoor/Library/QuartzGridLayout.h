#pragma once
// QuartzGridLayout: how a library page lays out its tiles, y-up in the page's document.
//
// Slots are 100 x 105. There are as many columns as whole slots fit the document's
// width, and at least one (a page narrower than a slot still shows its tiles, one above
// the other); rows fill from the top down, left to right. The spare width is divided by
// 4 into the gap, so three columns have equal margins and gaps. The document is at least
// as large as the panel. A tile is its slot inset by 3 % of its width and height on
// every side: {x + 3, y + 3.15, 94, 98.7}.
//
// Threads: plain functions; any thread.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>

namespace fm::library {

class QuartzGridLayout {
public:
    static constexpr double kSlotWidth = 100;
    static constexpr double kSlotHeight = 105;
    static constexpr double kInset = 1 - 0.97;

    static int columns(double documentWidth);
    static int rows(int count, int columns);
    // The document's size for `count` tiles: at least the panel's size (whole points).
    static QSizeF documentSize(int count, double documentWidth, const QSizeF& panel);
    // getQuartzViewFrameForIndex: the slot of tile i in a document of that size.
    static YRect slot(int index, const QSizeF& document);
    // getRectFromScalingTheRect: the tile's frame inside its slot.
    static YRect tileFrame(const YRect& slot);
};

} // namespace fm::library
