#pragma once
// BackgroundPainting: how each of the window background views fills its bounds: a flat
// grey or a vertical two-colour gradient, then one-point separator lines on half-point
// y-up coordinates (exact pixel rows at 1x and 2x). One table, one function; the views
// only call it from paintEvent.
//
// Threads: any thread (draws with the caller's painter).

#include <QPainter>

namespace fm::look {

enum class BackgroundKind {
    WndTitle, // gradient top to bottom 50/255 -> 70/255 (the title is the view's own)
    MediaSource, // flat 0.16; grey 0.26 and black columns at the right; black top line
    PlayArea, // flat 0.2; black top line
    TimeLine, // flat 0.15; grey/black row pairs at 14.5/15.5 ... 234.5/235.5
    MidControl, // gradient top to bottom 80/255 -> 50/255; black top and bottom rows
    Bottom, // gradient bottom to top 50/255 -> 70/255
    TopMedia, // gradient top to bottom 40/255 -> 20/255; black top row
};

// Paints the background of a view of w x h points.
void paintBackground(QPainter& p, BackgroundKind kind, double w, double h);

} // namespace fm::look
