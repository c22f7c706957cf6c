#pragma once
// TextPlacement: the rules of the text placement editor, kept apart from its widgets so
// they can be tested without a window. All rectangles are y-up.
//
//   the view V      the largest rectangle of the output's aspect inside the play area,
//                   centred: the output frame at the play area's scale
//   the title       laid out on the output frame by the renderer's own rule
//                   (fm::composition::TextPainter::layoutTitle) and scaled onto V, so the
//                   box a person drags is the size and place of the title in the movie
//   the limit L     V itself: the title's centre stays on the frame
//   the outer X     L grown by half the box's width left and right and half its height
//                   below and above: the box is clamped into X, so its centre stays in L
//
// The clip stores where the title's centre lies as fractions of the frame (0.5, 0.5
// centre the title; 0 puts its centre on the left / bottom edge, 1 on the right / top
// edge), exactly as the renderer reads them. When V has a side of zero or less there is
// no fraction to write.
//
// Threads: plain functions; any thread that may lay out text.

#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "platform/composition/TextPainter.h"

#include <QSizeF>

#include <cstdint>
#include <optional>

namespace fm::text_placement {

// The view inside the play area `area`: the output's aspect, as large as fits, centred.
// An output without a size fills the area.
YRect fittedView(const YRect& area, const QSizeF& output);

// The frame a title is laid out on, as the renderer draws it: the output's size, or the
// view's own when the output has none.
QSizeF layoutFrame(const QSizeF& output, const QSizeF& view);

// The scale of the play area against that frame: the view's width over the frame's (1
// when the frame has no width).
double resizeRatio(double viewWidth, double frameWidth);

// The title as the renderer lays it out on a frame of `frame` pixels, centred (only its
// size and the places of its lines matter here).
fm::composition::TextLayout titleLayout(
    const QString& text, const QString& family, double points, const QSizeF& frame);

YRect limitRect(const YRect& viewBounds);
YRect externLimitRect(const YRect& limit, const QSizeF& box);

// Rounds up: the whole part (toward zero), plus one when something is left above it.
int64_t integerized(double v);

// The box for a drawn text of this size: each side rounded up, plus one.
QSizeF boxSizeFor(const QSizeF& drawnText);

// Where a box of `box` size stands for stored fractions: its centre at the fractions of
// V, the origin rounded up to whole points (not clamped: fractions outside 0..1 stand
// outside).
YPoint originFor(double fractionX, double fractionY, const YRect& viewBounds, const QSizeF& box);

// The stored fractions of a box's frame, within 0..1 (the half point a box of an odd
// size may stand past an edge after the clamp's rounding is not kept); nothing when V
// has a side <= 0 or a value is not finite.
std::optional<YPoint> fractionsOf(const YRect& boxFrame, const YRect& viewBounds);

// The move an arrow key makes (1 point; up is +y); any other key moves nothing.
YPoint keyOffset(int qtKey);

} // namespace fm::text_placement
