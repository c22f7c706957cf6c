#pragma once
// ClipPainting: how the clips of the music, voice-over and text tracks are drawn, shared
// by their widgets and by the drag images of their tracks. The rules are y-up, relative
// to the rectangle drawn into; the painter works in Qt's y-down coordinates.
//
// A clip: a rounded bar (inset 1, radii 4) filled with its two-colour gradient, top
// colour at the top; two lines in black at alpha 0.7 (across at m = int(H / 2) - 4 + 0.5
// from x 35, and down at x 35.5); the 27x27 icon at (4, (H - 27) / 2); the title at
// (45, m + 4) in white 11-pt "Lucida Grande" with a soft shadow; a chosen clip framed by
// the bar's outline in the chosen colour, 3 wide. A text clip that would take a hovering
// template is framed in red, 5 wide, on screen only. Nothing is drawn into a rectangle
// 3 px or less in either direction.
//
// A clip whose file is missing carries the missing mark: its bar hatched in dark red and
// a red disc with a white "!" at its right end (photo cells take the same mark, the disc
// in their middle).
//
// The icons "MusicLogo.png", "RecordLogo.png" and "TextLogo.png" are the look's images,
// drawn here.
//
// Threads: GUI thread only (the look's images are made there).

#include <QImage>
#include <QRectF>
#include <QSizeF>

class ClipItemView;
class QPainter;

namespace clippaint {

inline constexpr double kIconSize = 27;
inline constexpr double kTitleX = 45;
inline constexpr double kLineX = 35.5;

// The missing mark over `rect` (painter coordinates): hatching and the "!" disc, the
// disc's diameter the smaller of 18 and the rectangle's height less 4.
void paintMissingMark(QPainter& p, const QRectF& rect);

// m: the y-up height of the across line in a clip of height H.
double middleLineY(double height);

// The clip into `rect` (painter coordinates): bar, lines, icon, title, chosen frame.
void drawViewItemInRect(QPainter& p, const ClipItemView& clip, const QRectF& rect);
// The clip at its bounds, with the accept frame when a template hovers over it.
void paintClip(QPainter& p, const ClipItemView& clip, const QSizeF& bounds);

} // namespace clippaint
