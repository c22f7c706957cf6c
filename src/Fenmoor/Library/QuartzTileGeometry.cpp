/*
 * Computes where a tile's picture, title and drag image go, from plain sizes and points with y
 * growing upwards.
 */
#include "Fenmoor/Library/QuartzTileGeometry.h"

#include <cmath>

namespace fm::library {

TileRects QuartzTileGeometry::imageAndNameRect(const QSizeF& bounds, bool withTitle)
{
    const double w = bounds.width(), h = bounds.height();
    const double ratio = withTitle ? 0.75 : 1.0;
    // A tile 98.7 high with a title gets a picture of trunc(74.025) = 74 and leaves a band of
    // 24.7.
    const double pictureHeight = std::trunc(h * ratio);
    TileRects rects;
    rects.image = {0, h - pictureHeight, w, pictureHeight};
    rects.name = withTitle ? YRect {0, 0, w, h - pictureHeight} : YRect {};
    return rects;
}

YRect QuartzTileGeometry::centredNameRect(const YRect& band, const QSizeF& titleSize)
{
    return {band.x + (band.width - titleSize.width()) / 2, band.y + (band.height - titleSize.height()) / 2,
        titleSize.width(), titleSize.height()};
}

YPoint QuartzTileGeometry::dragImageOrigin(
    const YRect& image, const YPoint& down, const YPoint& now, const QSizeF& imageSize)
{
    // A picture without width or height would divide by zero; the press then counts as on its left
    // or bottom edge.
    const double fx = image.width > 0 ? (down.x - image.x) / image.width : 0.0;
    const double fy = image.height > 0 ? (down.y - image.y) / image.height : 0.0;
    return {now.x - fx * imageSize.width(), now.y - fy * imageSize.height()};
}

} // namespace fm::library
