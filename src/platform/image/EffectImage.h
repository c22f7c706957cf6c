#pragma once
// EffectImage: an immutable picture for the effect layer, described rather than drawn.
//
// An EffectImage is a recipe: a raster (any QImage, kept as premultiplied ARGB32) or a
// constant colour without bounds, plus what is done to it (affine transforms, crops,
// source-over and source-in compositing, kernels of named filters). Nothing is computed
// until render(): transforms in a row compose into one, so a picture is resampled once
// however many moves, scales and rotations were applied to it.
//
// Coordinates are y-up, one unit per pixel: a raster of w x h covers (0, 0, w, h) with
// its bottom row at y 0. The extent is the rectangle outside which the picture is
// transparent; it is infiniteRect() for constant colours. render() rasterises a
// rectangle of that space into a QImage, flipped once into QImage's top-down rows.
//
// Sampling is bilinear and honours sub-pixel positions (a pan by a third of a pixel
// shows). Scales below one half are taken from a copy of the raster reduced by an area
// filter to the nearest power of two at or above the scale, made once per raster and kept
// inside the raster's shared data, never per frame.
//
// Threads: values are cheap to copy (a shared pointer) and never change, so any thread
// may use and render them, also the same one at once. Failure: operations on a null image
// give a null image, except where noted; render() returns a null QImage for a rectangle
// or size it cannot rasterise, and logs why.

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <memory>

namespace fm {

class ImageKernel;
namespace detail {
class EffectNode;
}

class EffectImage {
public:
    // A null image: no picture at all (Core Image's nil).
    EffectImage() = default;

    // The raster with its bottom-left corner at the origin; null for a null QImage.
    static EffectImage fromImage(const QImage& image);
    // The same for a picture its maker knows to be opaque in every pixel (drawn over an
    // opaque colour), which isOpaqueOver() then counts on. A picture without an alpha
    // channel is known opaque by fromImage() too.
    static EffectImage fromOpaqueImage(const QImage& image) { return fromRaster(image, true); }
    // The colour everywhere (infinite extent). Qt::transparent gives an endless empty
    // picture.
    static EffectImage constantColor(const QColor& color);
    // Lets go of the layer buffers kept between renders, for a moment when the coming
    // renders differ from the last ones (a new block of the photo track) and the memory
    // is wanted for setting them up.
    static void releaseKeptLayers();

    bool isNull() const { return !node_; }
    // Empty for a null image.
    QRectF extent() const;
    bool isInfinite() const;

    // The picture moved by the transform: a point p of this image lands on p * t
    // (QTransform's row-vector convention, as in t.map(p)). Null (logged) for a
    // transform with a NaN or infinite entry, or a perspective one.
    EffectImage transformed(const QTransform& t) const;
    EffectImage translated(qreal dx, qreal dy) const;
    EffectImage scaled(qreal sx, qreal sy) const;
    // Counter-clockwise about the origin, in degrees (y-up).
    EffectImage rotated(qreal degrees) const;
    // Transparent outside the rectangle; the extent becomes the intersection. Null
    // (logged) for a rectangle with a NaN or infinite coordinate.
    EffectImage cropped(const QRectF& rect) const;
    // This picture over the background (source-over). A null side gives the other side.
    EffectImage compositedOver(const EffectImage& background) const;
    // This picture where the background is, scaled by the background's alpha
    // (source-in). Null when either side is null.
    EffectImage sourceIn(const EffectImage& background) const;
    // Every premultiplied channel times alpha, clamped to 0..1.
    EffectImage alphaMultiplied(qreal alpha) const;
    // The named filter (see FilterRegistry) with this image as "inputImage" and the
    // given parameters over the filter's defaults. Null for an unknown name or a
    // parameter of the wrong kind (logged).
    EffectImage applyingFilter(const QString& name, const QVariantMap& parameters = {}) const;
    // The picture run through a kernel; for filter implementations.
    EffectImage applyingKernel(std::shared_ptr<const ImageKernel> kernel) const;

    // The y-up rectangle rasterised into an image of `size` (rect.size() rounded when
    // empty): row 0 is the top of the rectangle. Transparent where there is no picture.
    // Its memory comes from the effect layer's pool (LayerPool): an image the caller drops
    // serves the next render, so a render per frame allocates nothing new.
    QImage render(const QRectF& rect, QSize size = {}) const;
    // The same into `out`, reusing its buffer when it is unshared and of the right size
    // and format, which spares an allocation per frame. False (out untouched) on failure.
    bool renderInto(QImage& out, const QRectF& rect, QSize size = {}) const;
    // Lays the picture source-over onto `frame` (premultiplied ARGB32, one unit per pixel,
    // the frame's bottom-left at the origin, y up), where its extent meets the frame's
    // whole pixels: what rendering that part and drawing it over the frame with a painter
    // gives. A raster moved by whole pixels (a title cut to its painted part) is blended
    // straight from its pixels, in bands, without the render. False (frame untouched) for
    // a null picture or another format.
    bool drawOver(QImage& frame) const;
    // Whether render(rect) gives a picture opaque in every pixel, as far as the recipe
    // shows (an opaque colour filling the rectangle under what is laid over it and
    // filters that keep alpha); false when it cannot tell, as for any raster. For a
    // rectangle of whole pixels rendered at its own size.
    bool isOpaqueOver(const QRectF& rect) const;
    // The pixels themselves when the picture is one raster as fromImage() made it (no
    // transform, crop or filter): what render() of its extent at its own size gives,
    // without the copy. Null for any other picture.
    QImage plainRaster() const;

private:
    // The raster, known opaque or not.
    static EffectImage fromRaster(const QImage& image, bool opaque);

    explicit EffectImage(std::shared_ptr<const detail::EffectNode> node)
        : node_(std::move(node))
    { }

    std::shared_ptr<const detail::EffectNode> node_;
};

} // namespace fm

Q_DECLARE_METATYPE(fm::EffectImage)
