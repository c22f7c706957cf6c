#pragma once
// LMBitmapImage: an RGB(A) drawing surface made on the first drawing, so the export can
// keep a fixed set of them and the subtitle renderer can size one before drawing.
// With hasAlpha the surface is premultiplied RGBA; without, RGBX (the padding byte is
// not alpha, so everything drawn comes out opaque). Every later drawing goes over what
// is there: nothing clears the surface.
//
// The class operations draw any image kind into a rectangle of a painter
// (drawImage) and fit or fill one rectangle's size into another (scaleRectIn /
// scaleRectFull). Rectangles are in the painter's coordinates.
//
// Threads: one thread at a time; the export hands surfaces between its threads through
// LMCImagePool, whose locks order the accesses. Snapshots are independent values: later
// drawing never changes a snapshot already taken.
// Failure: a surface that cannot be allocated logs "draw image empty" and draws
// nothing; snapshots of a never-drawn image are null.

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <atomic>
#include <memory>

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/image/LMImageSupport.h"

class QPainter;

class LMBitmapImage {
public:
    // Null when a side is not above 0.99; nothing is allocated yet.
    static std::shared_ptr<LMBitmapImage> imageWithSize(const QSizeF& size);
    // A surface that draws into the given image (null for a null image). The image is
    // shared implicitly: the caller reads the drawing back through getCGImageRef().
    static std::shared_ptr<LMBitmapImage> imageWithCGContext(const QImage& context);
    // A surface with no size that carries a data image along.
    static std::shared_ptr<LMBitmapImage> imageWithImage(std::shared_ptr<const LMDataImage> image);

    QSizeF size() const { return image_size_; }
    QRectF drawRect() const { return QRectF(QPointF(0, 0), image_size_); }
    bool hasAlpha() const { return hasAlpha_.load(); }
    // Takes effect when the surface is made, at the first drawing.
    void setHasAlpha(bool v) { hasAlpha_.store(v); }
    std::shared_ptr<const LMDataImage> data_image() const { return data_image_; }

    // Runs the block with a painter on the surface, making the surface first. False
    // when there is no surface ("draw image empty" is logged).
    bool drawInImage(const lm::DrawBlock& block);
    // What drawing an opaque picture of the surface's own size over it gives (it covers
    // every pixel), made by converting the pixels straight across instead of blending:
    // a painter's blend into this surface's byte order costs an export about a
    // millisecond a frame. False for a picture of another size or format (the surface
    // unchanged) or with a pixel that is not fully opaque: draw it instead. In the last
    // case the rows that are wholly opaque may already hold the picture, as drawing it
    // leaves them, so drawing it afterwards gives what drawing it alone would.
    bool replaceWithOpaqueImage(const QImage& image);
    // The same without a copy: an opaque picture of the surface's own size in a byte order
    // the movie writer reads (ARGB32, premultiplied or not, or RGB32) becomes the surface
    // itself, shared implicitly, and the surface it replaces is let go. Drawing into the
    // surface later copies it first, so the picture is never changed. False (the surface
    // unchanged) for another size or format, or a picture with a pixel not fully opaque.
    bool shareOpaqueImage(const QImage& image);

    // The surface's picture already converted for a movie writer's encoder, made where
    // the surface was filled, so that the writer's thread only encodes it. The surface's
    // own pixels are let go (getCGImageRef() is null until it is drawn again); any later
    // drawing or replacing of the surface drops the frame.
    void setEncoderFrame(ff::Frame frame);
    const AVFrame* encoderFrame() const { return encoderFrame_.get(); }

    // Snapshots of the pixels; null while nothing has been drawn.
    QImage getCGImageRef() const;
    std::shared_ptr<LMDataImage> getDataImage() const;
    fm::EffectImage getCIImage() const;

    // Draws an image over the rectangle, source-over at the given opacity (full by
    // default; the painter's own opacity is replaced), scaled smoothly. A null image
    // draws nothing.
    static void drawImage(QPainter& painter, const QImage& image, const QRectF& rect, double opacity = 1.0);
    static void drawImage(
        QPainter& painter, const LMDataImage& image, const QRectF& rect, double opacity = 1.0);
    static void drawImage(
        QPainter& painter, const LMBitmapImage& image, const QRectF& rect, double opacity = 1.0);
    // The whole extent of the image, rendered at the rectangle's size in device pixels.
    // An image of infinite extent has no whole to draw and draws nothing.
    static void drawImage(
        QPainter& painter, const fm::EffectImage& image, const QRectF& rect, double opacity = 1.0);

    // A copy of a 32-bit image's pixels as a data image (RGBA or BGRA byte order,
    // duration 100); null for other depths and for images without an alpha or padding
    // byte (24-bit, grey, indexed).
    static std::shared_ptr<LMDataImage> getDataImageFromCGImage(const QImage& image);

    // The size of a, scaled by one factor so that it fits inside r (scaleRectIn) or
    // covers r (scaleRectFull), centred on r. Only a's size counts. The factor is at
    // least 0.01. An r without area gives an empty rectangle at its centre.
    static QRectF scaleRectIn(const QRectF& a, const QRectF& r);
    static QRectF scaleRectFull(const QRectF& a, const QRectF& r);

private:
    QImage context_;
    QSizeF image_size_;
    std::atomic<bool> hasAlpha_ {false};
    std::shared_ptr<const LMDataImage> data_image_;
    ff::Frame encoderFrame_;

    bool create_cg_context_ref();
};
