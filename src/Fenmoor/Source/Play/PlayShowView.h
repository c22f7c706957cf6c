#pragma once
// PlayShowView: what the main window's preview area shows: black, with the current
// frame stretched over the whole area (a smooth scale). The window's widget keeps one and
// calls drawRect() from its paint event; a null frame (nothing at that time, or a failed
// render) shows black.
//
// A frame of another size than the area can be fitted to it ahead (fittedFrame(), any
// thread: the same drawing into a picture of the area's device pixels, one band of rows
// at a time so that it stays on the calling thread); drawRect() then only lays that
// picture down. Each frame set gets a number, and only the picture made from the frame
// shown now is kept (a late one of an earlier frame is dropped). Until it arrives, and
// whenever it does not match the area's size, the frame is scaled while painting.
//
// Threads: GUI thread only, but fittedFrame() (any thread).
// Ownership: holds the frame it shows and its fitted picture (shared, immutable).
// Failure: none.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

#include <cstdint>

class PlayShowView {
public:
    const QImage& imageShow() const { return imageShow_; }
    // The frame to show; its number, for fittedFrameArrived().
    uint64_t setImageShow(const QImage& image);

    // The device pixels of `bounds` painted at `devicePixelRatio`.
    static QSize deviceSize(const QSizeF& bounds, qreal devicePixelRatio);
    // True when painting `frame` into `deviceSize` scales it: worth fitting ahead.
    static bool worthFitting(const QImage& frame, const QSize& deviceSize);
    // `frame` as drawRect() paints it over an area of `bounds` at `devicePixelRatio`:
    // an opaque picture of the area's device pixels.
    static QImage fittedFrame(const QImage& frame, const QSizeF& bounds, qreal devicePixelRatio);
    // A fitted picture of frame number `number`: kept (true) when that frame is the one
    // shown now.
    bool fittedFrameArrived(uint64_t number, const QImage& fitted);
    // The fitted picture drawRect() would lay down over `bounds` at that ratio (null: none).
    QImage fittedFor(const QSizeF& bounds, qreal devicePixelRatio) const;

    void drawRect(QPainter& painter, const QRectF& bounds) const;

private:
    QImage imageShow_;
    uint64_t frameNumber_ = 0;
    QImage fitted_;
};
