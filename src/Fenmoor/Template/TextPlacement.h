#pragma once
// TextPlacement: the rules of the text placement editor, kept apart from its widgets so
// they can be tested without a window. All rectangles are y-up.
//
//   the view V      the largest rectangle of the output's aspect inside the play area,
//                   centred; the title is placed in it
//   the limit L     V inset by 8 on every side; the text box always touches it
//   the outer X     L grown by the box's width left and right and its height below and
//                   above: the box is clamped into X, so it may leave L but not lose it
//   the range T     L grown by half the box's size: where the box's centre may lie
//
// The clip stores where the centre lies as fractions of T (0.5, 0.5 centre the title;
// 0 puts the box just left of / below L, 1 just right of / above it). When T has a side
// of zero or less (a play area under 16 points with an empty text) there is no fraction
// to write.
//
// Threads: plain functions; any thread.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>

#include <cstdint>
#include <optional>

namespace fm::text_placement {

inline constexpr double kReferenceWidth = 592.0; // a font size is in points at this width
inline constexpr double kLimitInset = 8.0;

// The view inside the play area `area`: the output's aspect, as large as fits, centred.
// An output without a size fills the area.
YRect fittedView(const YRect& area, const QSizeF& output);

// The scale of the drawn text: the view's width over the reference width.
double resizeRatio(double viewWidth);

YRect limitRect(const YRect& viewBounds);
YRect externLimitRect(const YRect& limit, const QSizeF& box);
YRect centreRange(const YRect& limit, const QSizeF& box);

// Rounds up: the whole part (toward zero), plus one when something is left above it.
int64_t integerized(double v);

// The box for a drawn text of this size: each side rounded up, plus one.
QSizeF boxSizeFor(const QSizeF& drawnText);

// Where a box of `box` size stands for stored fractions: its centre at the fraction of
// T, the origin rounded up to whole points (not clamped: fractions outside 0..1 stand
// outside).
YPoint originFor(double fractionX, double fractionY, const YRect& viewBounds, const QSizeF& box);

// The stored fractions of a box's frame; nothing when T has a side <= 0 or a value is
// not finite.
std::optional<YPoint> fractionsOf(const YRect& boxFrame, const YRect& viewBounds);

// The move an arrow key makes (1 point; up is +y); any other key moves nothing.
YPoint keyOffset(int qtKey);

} // namespace fm::text_placement
