#pragma once
// QuartzTileGeometry: the measures of a template tile, y-up in the tile's own bounds.
//
// A tile is 100 x 105 with a title band, 100 x 75 without. The picture takes the top of
// the tile, as high as the whole part of 0.75 of the tile's height with a title (all of
// it without); the title band is what lies below. A title is centred in its band at its
// natural size, neither clipped nor shortened. A drag image keeps the grab point where
// it was inside the picture.
//
// Threads: plain functions; any thread.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>

namespace fm::library {

struct TileRects {
    YRect image; // rctImageRect
    YRect name; // rctNameRect: the zero rectangle without a title
};

class QuartzTileGeometry {
public:
    // viewSizeWithTitleOrNot:
    static QSizeF viewSizeWithTitleOrNot(bool withTitle)
    {
        return withTitle ? QSizeF(100, 105) : QSizeF(100, 75);
    }

    // initImageAndNameRect over bounds {0, 0, size}.
    static TileRects imageAndNameRect(const QSizeF& bounds, bool withTitle);

    // adjustNameRect: the title of `titleSize` centred in the band.
    static YRect centredNameRect(const YRect& band, const QSizeF& titleSize);

    // Where a drag image of `imageSize` goes, for a press at `down` in the picture
    // `image` and the mouse now at `now` (all y-up in the tile): the press keeps its
    // place inside the image, in fractions of the picture.
    static YPoint dragImageOrigin(
        const YRect& image, const YPoint& down, const YPoint& now, const QSizeF& imageSize);
};

} // namespace fm::library
