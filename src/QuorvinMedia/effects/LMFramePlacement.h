#pragma once
// LMFramePlacement: the geometry and compositing steps that turn a decoded picture into
// an output frame, shared by the movie image's effect pipeline (LMMovieImage) and the
// self-contained effect stream (LMFFEffectVideoStream).
//
// Pictures are effect-layer images in y-up coordinates. Zoom types place a picture in a
// rectangle R of the output frame:
//   1      stretched over R (aspect not kept)
//   2, 5   fitted inside R with its own aspect, centred (letterbox)
//   3      stretched to the largest 16:9 box inside R, centred
//   4      stretched to the largest 4:3 box inside R, centred
//   6      scaled to R's width with its own aspect, centred (pan-scan: what overflows at
//          the top and bottom is cut by the frame)
//   other  nothing of the picture shows
// Scale factors are computed in single precision, as stored settings were tuned with.
//
// Threads: pure functions of their arguments; any thread.
// Failure: a null picture gives a null picture; degenerate sizes give an empty picture
// (nothing shows), never a crash.

#include "platform/image/EffectFilter.h"
#include "platform/image/EffectImage.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>

class LMFramePlacement {
public:
    // The picture centred on the origin and scaled into the zoom type's rectangle of R.
    static fm::EffectImage image(const fm::EffectImage& picture, int32_t zoomType, const QRectF& inRect);
    // That rectangle alone for a picture of the given rectangle; a zoom type outside
    // 1..6 gives the picture's rectangle itself.
    static QRectF imageRect(const QRectF& imageRect, int32_t zoomType, const QRectF& inRect);
    // a's size scaled by one factor to fit inside r (scaleRectIn) or to r's width
    // (scaleRectPanscan), centred on r. The factor is at least 0.001.
    static QRectF scaleRectIn(const QRectF& a, const QRectF& r);
    static QRectF scaleRectPanscan(const QRectF& a, const QRectF& r);
    // Origin and size each multiplied by (xScale, yScale).
    static QRectF scaleRect(const QRectF& rect, float xScale, float yScale);

    // The picture moved, or scaled about the origin, by the two numbers of a size.
    static fm::EffectImage translateImage(const fm::EffectImage& picture, const QSizeF& by);
    static fm::EffectImage scaleImage(const fm::EffectImage& picture, const QSizeF& by);

    // The picture cropped to `crop` and moved so that the crop's centre is the origin.
    static fm::EffectImage cropAndCentre(const fm::EffectImage& picture, const QRectF& crop);
    // Mirrors first, then turns counter-clockwise by `degrees` (y-up), about the origin.
    // A non-finite angle turns nothing.
    static QTransform mirrorRotateTransform(float degrees, bool hflip, bool vflip);

    // Each filter in order gets the picture as its input and hands its output on; an
    // empty list gives the picture unchanged.
    static fm::EffectImage applyEffectFilter(
        const fm::EffectImage& picture, const QList<fm::EffectFilter>& filters);

    // The named compositing filter with "inputImage" and "inputBackgroundImage".
    static fm::EffectImage composition(
        const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceOverImage(const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceInImage(const fm::EffectImage& image, const fm::EffectImage& background);

    // The last steps of every frame: the picture over endless black (uncovered parts of
    // the frame are black), then the watermark and the subtitle over it (either may be
    // null), cropped to the output rectangle.
    static fm::EffectImage finishFrame(const fm::EffectImage& picture, const fm::EffectImage& watermark,
        const fm::EffectImage& subtitle, const QRectF& outputRect);

private:
    // The zoom type's rectangle; *known is false (and the rectangle empty) for a code
    // outside 1..6.
    static QRectF zoomRect(const QSizeF& size, int32_t zoomType, const QRectF& inRect, bool* known);
};
