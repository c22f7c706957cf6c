#include "platform/image/EffectImage.h"

#include "platform/image/BandedDraw.h"
#include "platform/image/EffectNode.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Geometry.h"
#include "platform/image/LayerPool.h"
#include "platform/image/PointwiseChainKernel.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace fm {

using detail::NodePtr;

namespace {

// QImage's own limit per side; larger requests are errors, not pictures.
constexpr int kMaxRenderSide = 32767;

bool isFinite(const QTransform& t)
{
    for (qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// Whether every side of the rectangle has an int to round to (QRectF::toRect): finite
// and well inside int's range. A double past it has none; converting it is undefined.
bool roundsToInts(const QRectF& r)
{
    constexpr qreal kLimit = 1 << 30;
    return isFinite(r) && std::abs(r.x()) < kLimit && std::abs(r.y()) < kLimit && std::abs(r.width()) < kLimit
        && std::abs(r.height()) < kLimit;
}

} // namespace

EffectImage EffectImage::fromImage(const QImage& image)
{
    return fromRaster(image, !image.hasAlphaChannel());
}

EffectImage EffectImage::fromRaster(const QImage& image, bool opaque)
{
    if (image.isNull()) {
        return {};
    }
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(1);
    return EffectImage(std::make_shared<detail::RasterNode>(std::move(pixels), opaque));
}

void EffectImage::releaseKeptLayers()
{
    detail::LayerPool::shared().releaseKept();
}

EffectImage EffectImage::constantColor(const QColor& color)
{
    return EffectImage(
        std::make_shared<detail::ConstantNode>(color.isValid() ? color : QColor(Qt::transparent)));
}

QRectF EffectImage::extent() const
{
    return node_ ? node_->extent() : QRectF();
}

QImage EffectImage::plainRaster() const
{
    const auto* raster = dynamic_cast<const detail::RasterNode*>(node_.get());
    return raster ? raster->image() : QImage();
}

bool EffectImage::isInfinite() const
{
    return node_ && isInfiniteRect(node_->extent());
}

EffectImage EffectImage::transformed(const QTransform& t) const
{
    if (!node_) {
        return {};
    }
    if (!isFinite(t) || !t.isAffine()) {
        qWarning() << "effect layer: refusing a transform that is not a finite affine one:" << t;
        return {};
    }
    if (t.isIdentity()) {
        return *this;
    }
    // Transforms in a row become one, so the leaf is resampled once.
    if (const auto* inner = dynamic_cast<const detail::TransformNode*>(node_.get())) {
        const QTransform combined = inner->transform() * t;
        if (combined.isIdentity()) {
            return EffectImage(inner->child());
        }
        return EffectImage(std::make_shared<detail::TransformNode>(inner->child(), combined));
    }
    return EffectImage(std::make_shared<detail::TransformNode>(node_, t));
}

EffectImage EffectImage::translated(qreal dx, qreal dy) const
{
    return transformed(QTransform::fromTranslate(dx, dy));
}

EffectImage EffectImage::scaled(qreal sx, qreal sy) const
{
    return transformed(QTransform::fromScale(sx, sy));
}

EffectImage EffectImage::rotated(qreal degrees) const
{
    return transformed(QTransform().rotate(degrees));
}

EffectImage EffectImage::cropped(const QRectF& rect) const
{
    if (!node_) {
        return {};
    }
    if (!isFinite(rect)) {
        qWarning() << "effect layer: refusing to crop to" << rect;
        return {};
    }
    if (isInfiniteRect(rect)) {
        return *this;
    }
    // A crop of a crop is one crop of the intersection.
    if (const auto* inner = dynamic_cast<const detail::CropNode*>(node_.get())) {
        return EffectImage(
            std::make_shared<detail::CropNode>(inner->child(), node_->extent().intersected(rect)));
    }
    return EffectImage(std::make_shared<detail::CropNode>(node_, rect));
}

EffectImage EffectImage::compositedOver(const EffectImage& background) const
{
    if (!node_) {
        return background;
    }
    if (!background.node_) {
        return *this;
    }
    return EffectImage(std::make_shared<detail::OverNode>(node_, background.node_));
}

EffectImage EffectImage::sourceIn(const EffectImage& background) const
{
    if (!node_ || !background.node_) {
        return {};
    }
    return EffectImage(std::make_shared<detail::SourceInNode>(node_, background.node_));
}

EffectImage EffectImage::alphaMultiplied(qreal alpha) const
{
    if (!node_) {
        return {};
    }
    const qreal a = std::clamp(alpha, 0.0, 1.0);
    if (a >= 1.0) {
        return *this;
    }
    // Multiplying every premultiplied channel is keeping the picture inside a constant
    // white of that alpha.
    return sourceIn(constantColor(QColor::fromRgbF(1, 1, 1, a)));
}

EffectImage EffectImage::applyingFilter(const QString& name, const QVariantMap& parameters) const
{
    QVariantMap values = parameters;
    values.insert(QStringLiteral("inputImage"), QVariant::fromValue(*this));
    return FilterRegistry::shared().apply(name, values);
}

EffectImage EffectImage::applyingKernel(std::shared_ptr<const ImageKernel> kernel) const
{
    if (!node_ || !kernel) {
        return {};
    }
    // Pointwise kernels in a row share one layer and one pass (see PointwiseChainKernel).
    if (const auto* inner = dynamic_cast<const detail::KernelNode*>(node_.get());
        inner && inner->kernel()->isPointwise() && kernel->isPointwise()) {
        return EffectImage(std::make_shared<detail::KernelNode>(
            inner->child(), detail::PointwiseChainKernel::joined(inner->kernel(), kernel)));
    }
    return EffectImage(std::make_shared<detail::KernelNode>(node_, std::move(kernel)));
}

QImage EffectImage::render(const QRectF& rect, QSize size) const
{
    QImage out;
    renderInto(out, rect, size);
    return out;
}

bool EffectImage::renderInto(QImage& out, const QRectF& rect, QSize size) const
{
    // The rectangle is checked before anything rounds it to whole pixels: an infinite or
    // NaN side, or one past int's range, has no int to round to.
    const bool drawable = rect.isValid() && roundsToInts(rect);
    if (drawable && size.isEmpty()) {
        size = QSize(qRound(rect.width()), qRound(rect.height()));
    }
    if (!drawable || size.width() < 1 || size.height() < 1 || size.width() > kMaxRenderSide
        || size.height() > kMaxRenderSide) {
        qWarning() << "effect layer: cannot render" << rect << "into" << size;
        return false;
    }
    if (out.size() != size || out.format() != QImage::Format_ARGB32_Premultiplied
        || !detail::LayerPool::unshared(out)) {
        // Pooled: a frame rendered and dropped gives its memory to the next one.
        out = detail::LayerPool::shared().scratchLayer(size);
        if (out.isNull()) {
            qWarning() << "effect layer: out of memory for a render of" << size;
            return false;
        }
    }
    // y-up rect to top-down pixels: the only flip between the two.
    const qreal sx = size.width() / rect.width();
    const qreal sy = size.height() / rect.height();
    const QTransform toDevice(sx, 0, 0, -sy, -rect.x() * sx, (rect.y() + rect.height()) * sy);
    // A picture that writes every pixel itself (a frame drawn whole, or sharpened from
    // one) needs no clearing first.
    if (node_ && node_->drawWhole(out, toDevice)) {
        return true;
    }
    if (!node_) {
        detail::LayerPool::clear(out);
        return true;
    }
    // A picture opaque over the whole rectangle writes every pixel with what a clear
    // target would have shown (an opaque pixel hides what lies under it), so the last
    // frame's pixels need no clearing first.
    if (!node_->opaqueOver(rect, toDevice)) {
        detail::LayerPool::clear(out);
    }
    QPainter painter(&out);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    node_->draw({&painter, out.rect(), true}, toDevice);
    return true;
}

bool EffectImage::isOpaqueOver(const QRectF& rect) const
{
    if (!node_ || !rect.isValid() || !roundsToInts(rect) || QRectF(rect.toRect()) != rect) {
        return false;
    }
    // The device transform render(rect) uses at the rectangle's own size: a flip and a
    // move.
    const QTransform toDevice(1, 0, 0, -1, -rect.x(), rect.y() + rect.height());
    return node_->opaqueOver(rect, toDevice);
}

bool EffectImage::drawOver(QImage& frame) const
{
    if (!node_ || frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    const QRectF whole(QPointF(0, 0), QSizeF(frame.size()));
    const QRect area = (isInfinite() ? whole : extent().intersected(whole)).toAlignedRect();
    if (area.isEmpty()) {
        return true;
    }
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A raster at whole pixels, alone or moved: rendering it would copy its pixels under
    // the area as they are, so they are blended from where they lie (the painter's blend,
    // see drawImageInBands); the part outside the frame is cut off either way.
    const detail::EffectNode* leaf = node_.get();
    QTransform toLeaf;
    if (const auto* moved = dynamic_cast<const detail::TransformNode*>(leaf)) {
        toLeaf = moved->transform();
        leaf = moved->child().get();
    }
    if (const auto* raster = dynamic_cast<const detail::RasterNode*>(leaf)) {
        const QTransform toDevice = toLeaf * QTransform(1, 0, 0, -1, 0, frame.height());
        if (const std::optional<QPoint> at = raster->wholePixelPlace(toDevice);
            at && raster->image().devicePixelRatio() == 1.0) {
            detail::drawImageInBands(painter, *at, raster->image());
            return true;
        }
    }
    painter.drawImage(
        QPoint(area.x(), frame.height() - area.y() - area.height()), render(QRectF(area), area.size()));
    return true;
}

} // namespace fm
