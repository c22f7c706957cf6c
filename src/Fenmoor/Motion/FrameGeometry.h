#pragma once
// The centred rectangles of a given aspect ratio that the renderers, the clip image
// pipeline and the motion and crop editor fit pictures with.
//
// Plain functions of their arguments: any thread may call them. They never return a
// rectangle with an infinite or NaN coordinate: for a degenerate input (a frame with a
// zero, negative or non-finite side, a ratio that is zero, negative or not finite) the
// result is an empty rectangle, which callers treat as "nothing to draw".

#include <QRectF>

// The largest rectangle of aspect `ratio` (width / height) inside `frame`, centred on it.
QRectF fcMaxStretchFrame(const QRectF& frame, double ratio);

// The smallest rectangle of aspect `ratio` that contains `frame`, centred on it.
QRectF fcMinContainFrame(const QRectF& frame, double ratio);

// The worker of both: `contain` false fits inside, true wraps around. When `ratio`
// equals the frame's own aspect exactly the frame itself is returned.
QRectF fcCorrectCuFrame(bool contain, const QRectF& frame, double ratio);
