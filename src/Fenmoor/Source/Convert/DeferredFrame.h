#pragma once
// DeferredFrame: an export frame described where the show is (the serial work thread,
// which sets the blocks up in time order) and drawn later on any thread. The description
// holds only immutable values (effect pictures, whose block set-ups are shared read-only,
// the text's picture, the size), so several frames may be drawn at once and each draws
// the same pixels it would have drawn at once.
//
// Threads: made on the work thread; called once, on any thread. Failure: a null image
// (or an exception) is a frame that could not be made.

#include <QImage>

#include <functional>

using DeferredFrame = std::function<QImage()>;

namespace deferred {

// A frame that is already drawn.
inline DeferredFrame ready(QImage image)
{
    return [image = std::move(image)]() mutable { return std::move(image); };
}

// The frame, then `finish` over it (both on the drawing thread).
inline DeferredFrame then(DeferredFrame frame, std::function<QImage(QImage)> finish)
{
    if (!frame) {
        return frame;
    }
    return [frame = std::move(frame), finish = std::move(finish)] { return finish(frame()); };
}

} // namespace deferred
