/*
 * Derives slot rectangles from a tile count and a page width by one column rule: documentSize
 * settles the document, and slot counts the columns again from that document's width, so it needs
 * the size documentSize returned.
 */
#include "Fenmoor/Library/QuartzGridLayout.h"

#include <algorithm>
#include <cmath>

namespace fm::library {

int QuartzGridLayout::columns(double documentWidth)
{
    const double whole = std::trunc(documentWidth / kSlotWidth);
    // The cap comes before the cast, so a huge width cannot overflow int.
    return whole >= 1 ? static_cast<int>(std::min(whole, 100000.0)) : 1;
}

int QuartzGridLayout::rows(int count, int cols)
{
    if (count <= 0) {
        return 0;
    }
    const int r = count / cols;
    return count > cols * r ? r + 1 : r;
}

QSizeF QuartzGridLayout::documentSize(int count, double documentWidth, const QSizeF& panel)
{
    const int cols = columns(documentWidth);
    const double width = std::max(std::trunc(std::max(panel.width(), 0.0)), cols * kSlotWidth);
    const double height
        = std::max(std::trunc(std::max(panel.height(), 0.0)), rows(count, cols) * kSlotHeight);
    return {width, height};
}

YRect QuartzGridLayout::slot(int index, const QSizeF& document)
{
    const int cols = columns(document.width());
    const int row = index / cols, column = index % cols;
    // A document 330 wide has 3 columns and a gap of trunc(30 / 4) = 7, so column 1 starts at 100
    // + 2 * 7 = 114.
    const double gap = std::max(0.0, std::trunc((document.width() - cols * kSlotWidth) / 4));
    const double x = std::trunc(column * kSlotWidth + (column + 1) * gap);
    const double y = std::trunc(document.height() - (row + 1) * kSlotHeight);
    return {x, y, kSlotWidth, kSlotHeight};
}

YRect QuartzGridLayout::tileFrame(const YRect& slot)
{
    const double dx = slot.width * kInset, dy = slot.height * kInset;
    return slot.insetBy(dx, dy);
}

} // namespace fm::library
