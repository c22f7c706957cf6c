#include "platform/image/EffectNode.h"

#include "platform/image/BandedDraw.h"
#include "platform/image/Geometry.h"
#include "platform/image/LayerPool.h"
#include "platform/image/PixelBands.h"

#include <QDebug>

#include <cmath>
#include <cstring>

namespace fm::detail {

namespace {

// Layers above this many pixels are refused (about 512 MB): a blur asked to cover a
// gigantic area is a mistake, not a picture to allocate.
constexpr qint64 kMaxLayerPixels = qint64(1) << 27;

QRect deviceBox(const QRectF& extent, const QTransform& toDevice, const QRect& roi)
{
    if (extent.isEmpty()) {
        return {};
    }
    if (isInfiniteRect(extent)) {
        return roi;
    }
    return toDevice.mapRect(extent).toAlignedRect() & roi;
}

bool isRectilinear(const QTransform& t)
{
    return t.m12() == 0 && t.m21() == 0 && t.isAffine();
}

// The picture under the painter when a node may write into it directly: nothing drawn
// on it yet and no clip in force (a clip hides pixels that direct work would show).
QImage* clearImageUnder(const RenderTarget& target)
{
    QPaintDevice* device = target.painter->device();
    if (!target.clear || target.painter->hasClipping() || !device || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

// A move by whole pixels, nothing else: the raster drawn so is copied pixel for pixel (the
// same test as RasterSource's).
bool isWholeTranslation(const QTransform& t)
{
    constexpr qreal kEpsilon = 1e-9;
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    return t.isAffine() && std::abs(t.m11() - 1) < kEpsilon && std::abs(t.m22() - 1) < kEpsilon
        && std::abs(t.m12()) < kEpsilon && std::abs(t.m21()) < kEpsilon && whole(t.dx()) && whole(t.dy());
}

QImage newLayer(QSize size)
{
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxLayerPixels) {
        qWarning("effect layer: refusing a %dx%d layer", size.width(), size.height());
        return {};
    }
    // Pooled: a frame's layers reuse the memory of the last frame's.
    return LayerPool::shared().clearLayer(size);
}

} // namespace

QImage renderLayer(const EffectNode& node, const QTransform& toDevice, const QRect& box)
{
    QImage layer = newLayer(box.size());
    if (layer.isNull()) {
        return layer;
    }
    QPainter painter(&layer);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    node.draw({&painter, QRect(QPoint(0, 0), box.size()), true},
        toDevice * QTransform::fromTranslate(-box.x(), -box.y()));
    return layer;
}

RasterNode::RasterNode(QImage image, bool opaque)
    : EffectNode(QRectF(0, 0, image.width(), image.height()))
    , source_(std::move(image), true)
    , opaque_(opaque)
{ }

bool RasterNode::opaqueOver(const QRectF& rect, const QTransform& toDevice) const
{
    // Laid at whole pixels its pixels are copied as they are; resampled, its edges would
    // blend with the transparency around it.
    return opaque_ && extent().contains(rect) && wholePixelPlace(toDevice).has_value();
}

std::optional<QPoint> RasterNode::wholePixelPlace(const QTransform& toDevice) const
{
    const QTransform pixelToDevice = QTransform(1, 0, 0, -1, 0, source_.image().height()) * toDevice;
    if (!isWholeTranslation(pixelToDevice)) {
        return std::nullopt;
    }
    return QPoint(qRound(pixelToDevice.dx()), qRound(pixelToDevice.dy()));
}

bool RasterNode::drawWhole(QImage& out, const QTransform& toDevice) const
{
    // Laid source-over at whole pixels onto a clear target the raster is copied as it is
    // (drawImageInBands): where it is the whole target, the copy alone does.
    const QImage& pixels = source_.image();
    if (pixels.size() != out.size() || wholePixelPlace(toDevice) != QPoint(0, 0)
        || pixels.format() != QImage::Format_ARGB32_Premultiplied || pixels.devicePixelRatio() != 1.0
        || out.format() != QImage::Format_ARGB32_Premultiplied || pixels.constBits() == out.constBits()) {
        return false;
    }
    auto* const bits = const_cast<uchar*>(out.constBits());
    const qsizetype stride = out.bytesPerLine();
    const auto rowBytes = std::size_t(out.width()) * 4;
    forEachPixelBand(out.height(), out.width(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::memcpy(bits + y * stride, pixels.constScanLine(y), rowBytes);
        }
    });
    return true;
}

void RasterNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    // QImage rows run downwards from the top; this node is y-up from the bottom row.
    const QTransform pixelToNode(1, 0, 0, -1, 0, source_.image().height());
    source_.draw(*target.painter, target.roi, pixelToNode * toDevice);
}

ConstantNode::ConstantNode(const QColor& color)
    : EffectNode(infiniteRect())
    , color_(color)
{ }

void ConstantNode::draw(const RenderTarget& target, const QTransform&) const
{
    if (color_.alpha() > 0) {
        target.painter->fillRect(target.roi, color_);
    }
}

bool ConstantNode::opaqueOver(const QRectF&, const QTransform&) const
{
    // Fills every pixel of the target's region whole.
    return color_.alpha() == 255;
}

TransformNode::TransformNode(NodePtr child, const QTransform& transform)
    : EffectNode(isInfiniteRect(child->extent()) ? infiniteRect() : transform.mapRect(child->extent()))
    , child_(std::move(child))
    , transform_(transform)
{ }

void TransformNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    child_->draw(target, transform_ * toDevice);
}

bool TransformNode::opaqueOver(const QRectF& rect, const QTransform& toDevice) const
{
    bool invertible = false;
    const QTransform toChild = transform_.inverted(&invertible);
    // The child opaque over a rectangle holding every point of `rect` it maps there.
    return invertible && transform_.isAffine()
        && child_->opaqueOver(toChild.mapRect(rect), transform_ * toDevice);
}

CropNode::CropNode(NodePtr child, const QRectF& rect)
    : EffectNode(isInfiniteRect(rect) ? child->extent() : child->extent().intersected(rect.normalized()))
    , child_(std::move(child))
{ }

void CropNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    if (extent().isEmpty()) {
        return;
    }
    if (isInfiniteRect(extent())) {
        child_->draw(target, toDevice);
        return;
    }
    const QRectF device = toDevice.mapRect(extent());
    const QRect roi = target.roi & device.toAlignedRect();
    if (roi.isEmpty()) {
        return;
    }
    QPainter& painter = *target.painter;
    const bool clips = !isRectilinear(toDevice) || !device.contains(QRectF(target.roi));
    if (clips) {
        painter.save();
        if (isRectilinear(toDevice)) {
            painter.setClipRect(device, Qt::IntersectClip);
        } else {
            painter.setTransform(toDevice);
            painter.setClipRect(extent(), Qt::IntersectClip);
            painter.resetTransform();
        }
    }
    child_->draw({&painter, roi, target.clear}, toDevice);
    if (clips) {
        painter.restore();
    }
}

bool CropNode::opaqueOver(const QRectF& rect, const QTransform& toDevice) const
{
    // Inside the crop no pixel is clipped, not even in part.
    return extent().contains(rect) && child_->opaqueOver(rect, toDevice);
}

OverNode::OverNode(NodePtr foreground, NodePtr background)
    : EffectNode(foreground->extent().united(background->extent()))
    , foreground_(std::move(foreground))
    , background_(std::move(background))
{ }

void OverNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    // The target is painted source-over, and source-over is associative: painting the
    // background and then the foreground equals painting their composite. Only the first
    // of them finds the target clear.
    background_->draw(target, toDevice);
    foreground_->draw({target.painter, target.roi}, toDevice);
}

bool OverNode::opaqueOver(const QRectF& rect, const QTransform& toDevice) const
{
    // Source-over onto an opaque pixel, or of an opaque one, leaves it opaque.
    return background_->opaqueOver(rect, toDevice) || foreground_->opaqueOver(rect, toDevice);
}

SourceInNode::SourceInNode(NodePtr foreground, NodePtr background)
    : EffectNode(foreground->extent().intersected(background->extent()))
    , foreground_(std::move(foreground))
    , background_(std::move(background))
{ }

void SourceInNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    const QRect box = deviceBox(extent(), toDevice, target.roi);
    if (box.isEmpty()) {
        return;
    }
    QImage layer = renderLayer(*foreground_, toDevice, box);
    if (layer.isNull()) {
        return;
    }
    {
        QPainter painter(&layer);
        // Destination-in keeps the layer only where the mask is drawn; the mask is therefore
        // rendered whole into its own layer first, transparent where it has no picture.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        if (const auto* constant = dynamic_cast<const ConstantNode*>(background_.get())) {
            painter.fillRect(layer.rect(), constant->color());
        } else {
            const QImage mask = renderLayer(*background_, toDevice, box);
            if (mask.isNull()) {
                return;
            }
            painter.drawImage(QPoint(0, 0), mask);
        }
    }
    drawImageInBands(*target.painter, box.topLeft(), layer);
}

KernelNode::KernelNode(NodePtr child, std::shared_ptr<const ImageKernel> kernel)
    : EffectNode(isInfiniteRect(child->extent()) ? infiniteRect() : kernel->outputExtent(child->extent()))
    , child_(std::move(child))
    , kernel_(std::move(kernel))
{ }

void KernelNode::draw(const RenderTarget& target, const QTransform& toDevice) const
{
    if (kernel_->isPointwise()) {
        drawPointwise(target, toDevice);
    } else {
        drawSpatial(target, toDevice);
    }
}

void KernelNode::drawPointwise(const RenderTarget& target, const QTransform& toDevice) const
{
    // A pointwise kernel commutes with the transform: run it on the output pixels.
    const QRect box = deviceBox(extent(), toDevice, target.roi);
    if (box.isEmpty()) {
        return;
    }
    if (QImage* image = clearImageUnder(target)) {
        // The input drawn onto the clear target is what a layer of its own would hold, and
        // drawing that layer onto the clear target would copy it: run the kernel in place.
        QPainter& painter = *target.painter;
        painter.save();
        painter.setClipRect(box);
        child_->draw({&painter, box, true}, toDevice);
        painter.restore();
        // The painter writes to these very pixels; taken without detaching the image.
        uchar* pixels = const_cast<uchar*>(image->constBits());
        const qsizetype stride = image->bytesPerLine();
        QImage inPlace(pixels + box.y() * stride + box.x() * 4, box.width(), box.height(), stride,
            QImage::Format_ARGB32_Premultiplied);
        kernel_->apply(inPlace, {QRect(), inPlace.rect()});
        return;
    }
    QImage layer = renderLayer(*child_, toDevice, box);
    if (layer.isNull()) {
        return;
    }
    kernel_->apply(layer, {QRect(), layer.rect()});
    drawImageInBands(*target.painter, box.topLeft(), layer);
}

bool KernelNode::opaqueOver(const QRectF& rect, const QTransform& toDevice) const
{
    // A pointwise kernel works on the target's own pixels. Any other works in its own
    // pixels and its result is laid on the target by that transform: pixel for pixel
    // only when it moves by whole pixels (and flips y); otherwise its result is resampled
    // near the rectangle's edges too, which this does not follow.
    const bool pixelForPixel
        = kernel_->isPointwise() || isWholeTranslation(QTransform(1, 0, 0, -1, 0, 0) * toDevice);
    return kernel_->keepsAlpha() && pixelForPixel && child_->opaqueOver(rect, toDevice);
}

bool KernelNode::drawRasterDirect(const RenderTarget& target, const QTransform& toDevice) const
{
    // A kernel over a raster laid at whole pixels onto a clear target, wholly inside the
    // pixels that matter: the layer would hold the raster's pixels as they are, with
    // transparent margins, and drawn onto the clear target it would leave exactly the
    // kernel's result over the raster. So the kernel reads the raster where it lies and
    // writes the target, without the layer, its clearing and its two copies.
    const auto* raster = dynamic_cast<const RasterNode*>(child_.get());
    QImage* image = raster ? clearImageUnder(target) : nullptr;
    if (!image || kernel_->outputExtent(child_->extent()) != child_->extent()) {
        return false;
    }
    const QImage& pixels = raster->image();
    const std::optional<QPoint> at = raster->wholePixelPlace(toDevice);
    if (!at || !target.roi.contains(QRect(*at, pixels.size()))) {
        return false;
    }
    return kernel_->applyFrom(pixels, *image, *at);
}

bool KernelNode::drawWhole(QImage& out, const QTransform& toDevice) const
{
    // The same for a raster that is the whole target: the kernel writes every pixel of it.
    const auto* raster = dynamic_cast<const RasterNode*>(child_.get());
    if (!raster || kernel_->isPointwise() || raster->image().size() != out.size()
        || raster->wholePixelPlace(toDevice) != QPoint(0, 0)
        || kernel_->outputExtent(child_->extent()) != child_->extent()) {
        return false;
    }
    return kernel_->applyFrom(raster->image(), out, QPoint(0, 0));
}

bool KernelNode::applyOntoClearTarget(const RenderTarget& target, const QImage& layer,
    const QRect& inputPixels, const QTransform& layerToDevice) const
{
    // The result laid at whole pixels onto a clear target would be copied there as it is:
    // over the input pixels the kernel's result, around them the layer's own pixels, which
    // are transparent (the child draws nothing outside its extent) and leave the target
    // so. The kernel writes the target straight from the layer instead.
    QImage* image = clearImageUnder(target);
    if (!image || inputPixels.isEmpty() || kernel_->outputExtent(child_->extent()) != child_->extent()
        || !isWholeTranslation(layerToDevice)) {
        return false;
    }
    const QPoint at = inputPixels.topLeft() + QPoint(qRound(layerToDevice.dx()), qRound(layerToDevice.dy()));
    if (!image->rect().contains(QRect(at, inputPixels.size()))) {
        return false;
    }
    // The input pixels in place, without a copy.
    const QImage input(layer.constBits() + inputPixels.y() * layer.bytesPerLine() + inputPixels.x() * 4,
        inputPixels.width(), inputPixels.height(), layer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    return kernel_->applyFrom(input, *image, at);
}

void KernelNode::drawSpatial(const RenderTarget& target, const QTransform& toDevice) const
{
    if (drawRasterDirect(target, toDevice)) {
        return;
    }
    bool invertible = false;
    const QTransform toNode = toDevice.inverted(&invertible);
    if (!invertible || target.roi.isEmpty()) {
        return;
    }
    // The node pixels under the needed target pixels, with one more for bilinear sampling.
    QRect wanted = toNode.mapRect(QRectF(target.roi)).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!isInfiniteRect(extent())) {
        wanted &= extent().toAlignedRect();
    }
    if (wanted.isEmpty()) {
        return;
    }
    const int m = kernel_->margin();
    const QRect area = wanted.adjusted(-m, -m, m, m);
    // Node coordinates (y-up) to layer pixels (y-down), and back.
    const QTransform nodeToLayer(1, 0, 0, -1, -area.x(), area.y() + area.height());
    const QTransform layerToNode(1, 0, 0, -1, area.x(), area.y() + area.height());
    QImage layer = renderLayer(*child_, nodeToLayer, QRect(QPoint(0, 0), area.size()));
    if (layer.isNull()) {
        return;
    }
    QRect inputPixels = layer.rect();
    if (!isInfiniteRect(child_->extent())) {
        inputPixels &= nodeToLayer.mapRect(child_->extent()).toAlignedRect();
    }
    if (applyOntoClearTarget(target, layer, inputPixels, layerToNode * toDevice)) {
        return;
    }
    kernel_->apply(layer, {area, inputPixels});
    // Pixels within the margin of the layer's border are not exact; they map outside the
    // needed target pixels, which nothing above looks at.
    RasterSource(std::move(layer), false).draw(*target.painter, target.roi, layerToNode * toDevice);
}

} // namespace fm::detail
