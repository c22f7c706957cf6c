/*
 * Finds the box around the visible pixels by scanning rows downwards and widening the left and
 * right limits with each row that shows.
 */
#include "platform/image/VisibleBounds.h"

#include <algorithm>

namespace fm {

QRect visibleBounds(const QImage& image, int minAlpha)
{
    const int width = image.width();
    const int height = image.height();
    const auto visible = [minAlpha](QRgb pixel) { return qAlpha(pixel) > minAlpha; };
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        bool any = false;
        for (int x = 0; x < width; ++x) {
            any |= visible(line[x]);
        }
        if (!any) {
            continue;
        }
        int first = 0;
        // Needs no bounds check: `any` guarantees a visible pixel that stops both searches inside
        // the row.
        while (!visible(line[first])) {
            ++first;
        }
        int last = width - 1;
        while (!visible(line[last])) {
            --last;
        }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // `bottom` is still -1 if no row showed, also for an image without pixels. Limits are
    // inclusive, so columns 3 to 7 give width 5.
    return bottom < 0 ? QRect() : QRect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace fm
