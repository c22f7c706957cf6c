#include "platform/composition/ImageSource.h"

#include "platform/image/EffectImage.h"

#include <cmath>

namespace fm::composition {

namespace {

// Past this, halving stops: a 16-pixel picture is as small as any layer needs.
constexpr int kSmallestReduction = 16;

} // namespace

std::shared_ptr<ImageSource> ImageSource::fromVariant(const QVariant& value, QString* error)
{
    if (!value.isValid() || value.isNull()) {
        return nullptr;
    }
    auto source = std::make_shared<ImageSource>();
    if (value.metaType() == QMetaType::fromType<QImage>()) {
        const QImage image = value.value<QImage>();
        if (image.isNull()) {
            return nullptr;
        }
        source->base_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return source;
    }
    if (value.metaType() == QMetaType::fromType<EffectImage>()) {
        const EffectImage image = value.value<EffectImage>();
        if (image.isNull() || image.extent().isEmpty()) {
            return nullptr;
        }
        if (image.isInfinite()) {
            source->endless_ = value;
            return source;
        }
        const QRectF extent = image.extent();
        source->base_ = image.render(extent, extent.size().toSize().expandedTo(QSize(1, 1)));
        if (source->base_.isNull()) {
            *error = QStringLiteral("the picture could not be rendered");
            return nullptr;
        }
        return source;
    }
    *error = QStringLiteral("expected a picture (QImage or EffectImage), got %1")
                 .arg(QLatin1String(value.typeName()));
    return nullptr;
}

QSize ImageSource::size(const QSize& frame) const
{
    return endless_.isValid() ? frame : base_.size();
}

const QImage& ImageSource::pictureForScale(double scale, const QSize& frame, double* reduction)
{
    if (endless_.isValid() && endlessSize_ != frame) {
        const EffectImage image = endless_.value<EffectImage>();
        base_ = image.render(QRectF(QPointF(0, 0), QSizeF(frame)), frame);
        endlessSize_ = frame;
        reductions_.clear();
    }
    *reduction = 1.0;
    int level = 0;
    // Halve while the next level still has at least one pixel per output pixel, so
    // bilinear sampling never skips source pixels.
    while (scale > 0 && scale * std::pow(2.0, level + 1) <= 1.0) {
        const QImage& previous = level == 0 ? base_ : reductions_[static_cast<size_t>(level - 1)];
        if (previous.width() < kSmallestReduction * 2 || previous.height() < kSmallestReduction * 2) {
            break;
        }
        if (static_cast<int>(reductions_.size()) <= level) {
            reductions_.push_back(previous.scaled((previous.width() + 1) / 2, (previous.height() + 1) / 2,
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        ++level;
    }
    if (level == 0) {
        return base_;
    }
    const QImage& picked = reductions_[static_cast<size_t>(level - 1)];
    *reduction = static_cast<double>(picked.width()) / base_.width();
    return picked;
}

} // namespace fm::composition
