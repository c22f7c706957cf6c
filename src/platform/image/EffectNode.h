#pragma once
// The nodes of an EffectImage's recipe, internal to the effect layer.
//
// Each node paints itself source-over onto a render target, given the transform from its
// own y-up coordinates to the target's pixels. Transforms never resample by themselves:
// they pass a composed transform down, so a raster is sampled once, at the leaf. Only
// kernels and source-in compositing render their inputs into a private layer first (a
// pooled one, see LayerPool), except a pointwise kernel drawn onto a clear target: it
// draws its input there and works in place.
//
// Threads: nodes are immutable and shared between images and threads.

#include "platform/image/ImageKernel.h"
#include "platform/image/RasterSource.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <optional>

namespace fm::detail {

class EffectNode;
using NodePtr = std::shared_ptr<const EffectNode>;

struct RenderTarget {
    QPainter* painter; // on the layer being drawn; identity transform between draws
    QRect roi; // the layer's pixels whose values matter (inside every crop above)
    // Nothing drawn on the layer yet: it is transparent throughout. A pointwise kernel
    // may then draw its input straight onto it and work there, without a layer of its own.
    bool clear = false;
};

class EffectNode {
public:
    explicit EffectNode(const QRectF& extent)
        : extent_(extent)
    { }
    virtual ~EffectNode() = default;
    EffectNode(const EffectNode&) = delete;
    EffectNode& operator=(const EffectNode&) = delete;

    const QRectF& extent() const { return extent_; }
    // Paints the node source-over; toDevice maps node coordinates (y-up) to target pixels.
    virtual void draw(const RenderTarget& target, const QTransform& toDevice) const = 0;
    // Writes every pixel of `out` (premultiplied, unshared, its contents unknown) with what
    // draw() leaves on it cleared, without reading it, where the node can (a raster that
    // is the whole target, or a kernel over one): a render then spares clearing a frame
    // that is written over entirely. False, `out` untouched, where it cannot.
    virtual bool drawWhole(QImage& out, const QTransform& toDevice) const
    {
        Q_UNUSED(out);
        Q_UNUSED(toDevice);
        return false;
    }
    // Whether draw() onto a clear target leaves every target pixel inside `rect` (node
    // coordinates; its pixels lie wholly inside it) fully opaque. Only where that follows
    // from the recipe alone (an opaque colour under crops that hold the rectangle, and
    // what is laid over it or keeps its alpha); false where it cannot tell.
    virtual bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const
    {
        Q_UNUSED(rect);
        Q_UNUSED(toDevice);
        return false;
    }

private:
    QRectF extent_;
};

class RasterNode final : public EffectNode {
public:
    // `opaque`: every pixel of the image is known to be opaque.
    explicit RasterNode(QImage image, bool opaque = false);
    const QImage& image() const { return source_.image(); }
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;
    bool drawWhole(QImage& out, const QTransform& toDevice) const override;
    // Where pixel (0, 0) lands when toDevice moves the raster by whole pixels and nothing
    // else (it is then copied pixel for pixel); nothing otherwise.
    std::optional<QPoint> wholePixelPlace(const QTransform& toDevice) const;

private:
    RasterSource source_;
    bool opaque_;
};

class ConstantNode final : public EffectNode {
public:
    explicit ConstantNode(const QColor& color);
    const QColor& color() const { return color_; }
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;

private:
    QColor color_;
};

class TransformNode final : public EffectNode {
public:
    TransformNode(NodePtr child, const QTransform& transform);
    const NodePtr& child() const { return child_; }
    const QTransform& transform() const { return transform_; }
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;

private:
    NodePtr child_;
    QTransform transform_; // child coordinates to this node's
};

// Clips to its extent, the crop rectangle met with the child's extent: the child is
// transparent outside its own extent anyway.
class CropNode final : public EffectNode {
public:
    CropNode(NodePtr child, const QRectF& rect);
    const NodePtr& child() const { return child_; }
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;

private:
    NodePtr child_;
};

class OverNode final : public EffectNode {
public:
    OverNode(NodePtr foreground, NodePtr background);
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;

private:
    NodePtr foreground_;
    NodePtr background_;
};

class SourceInNode final : public EffectNode {
public:
    SourceInNode(NodePtr foreground, NodePtr background);
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;

private:
    NodePtr foreground_;
    NodePtr background_;
};

class KernelNode final : public EffectNode {
public:
    KernelNode(NodePtr child, std::shared_ptr<const ImageKernel> kernel);
    const NodePtr& child() const { return child_; }
    const std::shared_ptr<const ImageKernel>& kernel() const { return kernel_; }
    void draw(const RenderTarget& target, const QTransform& toDevice) const override;
    bool opaqueOver(const QRectF& rect, const QTransform& toDevice) const override;
    bool drawWhole(QImage& out, const QTransform& toDevice) const override;

private:
    void drawPointwise(const RenderTarget& target, const QTransform& toDevice) const;
    void drawSpatial(const RenderTarget& target, const QTransform& toDevice) const;
    // The kernel run straight from a raster child into the target, where that gives what
    // the layer would; false when it does not apply.
    bool drawRasterDirect(const RenderTarget& target, const QTransform& toDevice) const;
    // The kernel run from its rendered input layer straight into a clear target, where
    // that gives what drawing its result there would; false when it does not apply.
    bool applyOntoClearTarget(const RenderTarget& target, const QImage& layer, const QRect& inputPixels,
        const QTransform& layerToDevice) const;

    NodePtr child_;
    std::shared_ptr<const ImageKernel> kernel_;
};

// The node rendered into a new transparent layer covering `box` of the target's pixels.
QImage renderLayer(const EffectNode& node, const QTransform& toDevice, const QRect& box);

} // namespace fm::detail
