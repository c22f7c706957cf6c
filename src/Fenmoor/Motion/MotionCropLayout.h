#pragma once
// MotionCropLayout: the geometry of the motion and crop editor, kept apart from the
// widget: the output-shaped area in the editing area, the picture's rectangle W in it,
// and the crop's mapping between the picture and the crop item's fractions (y from the
// picture's bottom edge). Values are written back only while W can carry them: a W
// with a side <= 0 or not finite maps nothing (no NaN reaches the model).
//
// Threads: plain values; any thread.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QImage>
#include <QSizeF>

#include <optional>

namespace fm::motioncrop {

inline constexpr double kInset = 30; // the editing inset in motion mode while not previewing

// The largest rectangle of the output's aspect inside `bounds` inset by `inset`, centred;
// empty for a degenerate output size.
YRect outputArea(const YRect& bounds, const QSizeF& outputSize, double inset);
// The largest rectangle of the picture's aspect inside the area, centred; empty for an
// empty picture.
YRect imageRect(const YRect& area, const QSizeF& imageSize);
// True when the rectangle has finite sides > 0.
bool isUsable(const YRect& r);

struct CropValues {
    double dCenterXRatio = 0.5;
    double dCenterYRatio = 0.5;
    double dWidthRatio = 1;
    double dHeightRatio = 1;
};
// The crop rectangle C of the values on the picture W.
YRect cropRectOf(const CropValues& v, const YRect& picture);
// The values of C on W; nothing while W is not usable.
std::optional<CropValues> cropValuesOf(const YRect& crop, const YRect& picture);

// A text card's picture on black bars of the output's aspect (its width kept when it is
// wider than the output, else its height); itself when the aspects are equal; null for
// a picture under 1 pixel a side or a degenerate output size.
QImage letterboxed(const QImage& card, const QSizeF& outputSize);

} // namespace fm::motioncrop
