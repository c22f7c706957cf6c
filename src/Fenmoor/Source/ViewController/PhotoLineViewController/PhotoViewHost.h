#pragma once
// PhotoViewHost: what a logic view of the photo track (cell, mark, block) tells the
// widget that shows it. The logic keeps its state and frame; the widget follows. A
// logic view without a host (unarchived, off screen, made on the work thread) simply
// has nobody to tell.
//
// Threads: called on the GUI thread only.

class PhotoViewHost {
public:
    virtual ~PhotoViewHost() = default;
    // The look changed: paint again.
    virtual void setNeedsDisplay() { }
    // The frame (position or size) changed.
    virtual void frameDidChange() { }
    // The block's cells changed (added, removed, moved in or out).
    virtual void subviewsDidChange() { }
};
