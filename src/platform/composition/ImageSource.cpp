/*
 * Wraps one input picture and hands out versions of it suited to the scale at which it is drawn.
 * fromVariant() either stores finished pixels in base_ or keeps an infinite EffectImage to be
 * rendered at the frame size on demand. From base_, pictureForScale() builds a chain of halved
 * copies and one graded copy, and contentRect() finds the visible part; these results are cached
 * in the object, so both calls change its state.
 */
#include "platform/composition/ImageSource.h"

#include "platform/image/EffectImage.h"
#include "platform/image/VisibleBounds.h"

#include <algorithm>
#include <cmath>

namespace fm::composition {

namespace {

// Past this, halving stops: a 16-pixel picture is as small as any layer needs.
constexpr int kSmallestReduction = 16;

} // namespace

// A null result has two meanings: with *error untouched there is simply no picture, and with
// *error set the value was unusable. The error pointer is written without a check, so it must not
// be null.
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
        // Rounding may bring a thin extent down to zero, so each side is kept at one pixel or
        // more: 300.4 x 0.3 renders as 300 x 1.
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

QRectF ImageSource::contentRect(const QSize& frame)
{
    // Answered before the cache, because the rectangle of an endless picture follows the frame,
    // which may differ between calls.
    if (endless_.isValid()) {
        return QRectF(QPointF(0, 0), QSizeF(frame));
    }
    if (contentKnown_) {
        return content_;
    }
    contentKnown_ = true;
    content_ = QRectF(QPointF(0, 0), QSizeF(base_.size()));
    if (!base_.hasAlphaChannel()) {
        return content_;
    }
    // Nearly clear pixels (soft edges, dust) do not count as content.
    constexpr int kVisibleAlpha = 8;
    const QRect shown = fm::visibleBounds(base_, kVisibleAlpha);
    // A picture with nothing visible keeps its full rectangle, so callers do not get an empty one.
    if (!shown.isEmpty()) {
        content_ = QRectF(shown);
    }
    return content_;
}

namespace {

// Works directly on premultiplied channels. Neither the mix towards grey nor the tint can lift a
// channel above its alpha, so the output stays valid premultiplied data.
QImage graded(const QImage& picture, const ImageSource::Grade& grade)
{
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const int s = static_cast<int>(std::lround(std::clamp(grade.saturation, 0.0, 1.0) * 256));
    // Adding 1 lets the shift by 8 stand in for a division: a tint channel of 255 becomes 256 and
    // leaves the colour exactly as it was, while 0 still gives 0.
    const int tr = qRed(grade.tint) + 1, tg = qGreen(grade.tint) + 1, tb = qBlue(grade.tint) + 1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = in[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            // Rec. 601 luma: the grey a desaturated picture keeps.
            const int luma = (r * 77 + g * 150 + b * 29) >> 8;
            const int nr = (luma * 256 + (r - luma) * s) >> 8;
            const int ng = (luma * 256 + (g - luma) * s) >> 8;
            const int nb = (luma * 256 + (b - luma) * s) >> 8;
            o[x] = qRgba(nr * tr >> 8, ng * tg >> 8, nb * tb >> 8, qAlpha(p));
        }
    }
    return out;
}

} // namespace

// The returned reference points into this object's caches, and a later call may replace what it
// refers to, so use or copy the picture first.
const QImage& ImageSource::pictureForScale(
    double scale, const QSize& frame, double* reduction, const Grade& grade)
{
    // The halved and graded copies derive from base_, so a new frame size must discard them too.
    if (endless_.isValid() && endlessSize_ != frame) {
        const EffectImage image = endless_.value<EffectImage>();
        base_ = image.render(QRectF(QPointF(0, 0), QSizeF(frame)), frame);
        endlessSize_ = frame;
        reductions_.clear();
        gradedLevel_ = -1;
    }
    *reduction = 1.0;
    // Level 0 is base_ and level n is reductions_[n - 1]. A scale of 0.2 gives 0.4, then 0.8, then
    // 1.6, so it stops at level 2, a quarter of the size.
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
    // The reduction is measured from real widths because odd sizes round up: 801 pixels halve to
    // 401, slightly more than 0.5.
    const QImage& picked = level == 0 ? base_ : reductions_[static_cast<size_t>(level - 1)];
    *reduction = static_cast<double>(picked.width()) / base_.width();
    if (grade.isIdentity()) {
        return picked;
    }
    // Only one graded copy is kept, so alternating between two grades or levels recomputes it each
    // time.
    if (gradedLevel_ != level || !(gradedGrade_ == grade) || graded_.isNull()) {
        graded_ = graded(picked, grade);
        gradedLevel_ = level;
        gradedGrade_ = grade;
    }
    return graded_;
}

} // namespace fm::composition
