#pragma once
// ScratchPool: the offscreen surfaces a renderer draws isolated layers into (a layer with a
// soft mask, an effect, a reduced resolution, or a group faded as one), kept between
// frames so that a frame allocates nothing. Surfaces are handed out by nesting depth:
// a layer isolated inside an isolated group gets the next one.
//
// Threads: owned by one renderer, used by one thread at a time.

#include <QImage>
#include <QRect>

#include <deque>

namespace fm::composition {

class ScratchPool {
public:
    // A premultiplied ARGB32 surface of the size for nesting level `depth`, transparent
    // inside `clear` (the rest holds whatever the last frame left).
    QImage& acquire(int depth, const QSize& size, const QRect& clear);

private:
    // A deque, so that a deeper level added while a shallower one is being painted on
    // leaves the shallower one where its painter expects it.
    std::deque<QImage> surfaces_;
};

} // namespace fm::composition
