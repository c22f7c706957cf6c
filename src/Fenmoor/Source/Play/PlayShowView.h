#pragma once
// PlayShowView: what the main window's preview area shows: black, with the current
// frame stretched over the whole area. The window's widget keeps one and calls
// drawRect() from its paint event; a null frame (nothing at that time, or a failed
// render) shows black.
//
// Threads: GUI thread only.
// Ownership: holds the frame it shows (shared, immutable).
// Failure: none.

#include <QImage>
#include <QPainter>
#include <QRectF>

class PlayShowView {
public:
    const QImage& imageShow() const { return imageShow_; }
    void setImageShow(const QImage& image) { imageShow_ = image; }
    void drawRect(QPainter& painter, const QRectF& bounds) const;

private:
    QImage imageShow_;
};
