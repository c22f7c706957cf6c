#include "Fenmoor/Timeline/Common/MotionSourceLevels.h"

#include "Fenmoor/Timeline/Common/LevelResampler.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// More levels than this would be a zoom of 1.25^15 (28 times) within one clip: the last
// level serves the rest.
constexpr int kMaxLevels = 16;
// The first level is never made larger than the picture enlarged to this: beyond it a
// frame magnifies the picture, which has no fine detail left to pulse.
constexpr double kLargestLevelScale = 1.0 / MotionSourceLevels::kWorkingFactor;
// A picture rendered whole above this many pixels is reduced while it is rendered.
constexpr double kMaxWholePixels = 48e6;
// Blend weights this close to a level draw that level alone.
constexpr double kWeightEpsilon = 1.0 / 512.0;

QSize pixelsAt(const QSizeF& size, double scale)
{
    return QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
        std::max(1, static_cast<int>(std::lround(size.height() * scale))));
}

QImage resized(const QImage& image, const QSize& size)
{
    return image.size() == size ? image : LevelResampler::resized(image, size);
}

} // namespace

void MotionSourceLevels::clear()
{
    levels_.clear();
    pictureSize_ = QSizeF();
    direct_ = false;
}

void MotionSourceLevels::prepareDirect(const fm::EffectImage& picture)
{
    clear();
    const QRectF extent = picture.isNull() ? QRectF() : picture.extent();
    if (extent.isEmpty() || picture.isInfinite()) {
        return;
    }
    pictureSize_ = extent.size();
    direct_ = true;
    levels_.push_back({picture.translated(-extent.x(), -extent.y()), 1.0, pictureSize_});
}

void MotionSourceLevels::addLevel(const QImage& image, double nominalScale)
{
    levels_.push_back({fm::EffectImage::fromImage(image), nominalScale, QSizeF(image.size())});
}

void MotionSourceLevels::prepare(
    const fm::EffectImage& picture, double largestScale, double smallestScale, bool still)
{
    clear();
    const QRectF extent = picture.isNull() ? QRectF() : picture.extent();
    const bool sane = std::isfinite(largestScale) && largestScale > 0 && std::isfinite(smallestScale)
        && smallestScale > 0;
    if (extent.isEmpty() || picture.isInfinite() || !sane) {
        return;
    }
    const QSizeF whole = extent.size();
    const double smallest = std::min(smallestScale, largestScale);
    const double first
        = still ? std::min(1.0, largestScale) : std::min(kLargestLevelScale, largestScale / kWorkingFactor);

    // Rendered once through the clip's recipe at full size, then resized with a filter
    // that treats every pixel alike (LevelResampler).
    const bool renderWhole = whole.width() * whole.height() <= kMaxWholePixels;
    QImage level = picture.render(extent, pixelsAt(whole, renderWhole ? 1.0 : std::min(1.0, first)));
    if (level.isNull()) {
        qWarning("MotionSourceLevels: the picture could not be rendered");
        return;
    }
    pictureSize_ = whole;
    level = resized(level, pixelsAt(whole, first));
    addLevel(level, first);
    if (still) {
        return;
    }
    // Down to the level whose working scale is at or below the smallest scale needed.
    double nominal = first;
    while (nominal * kWorkingFactor > smallest * (1.0 + 1e-9) && static_cast<int>(levels_.size()) < kMaxLevels
        && level.width() > 1 && level.height() > 1) {
        nominal *= kLevelStep;
        level = resized(level, pixelsAt(whole, nominal));
        addLevel(level, nominal);
    }
}

fm::EffectImage MotionSourceLevels::levelPlaced(const Level& level, double scale, double dx, double dy) const
{
    // Per axis, as the level's whole-pixel size is not exactly the nominal scale.
    const double sx = scale * pictureSize_.width() / level.pixels.width();
    const double sy = scale * pictureSize_.height() / level.pixels.height();
    return level.image.transformed(QTransform(sx, 0, 0, sy, dx, dy));
}

fm::EffectImage MotionSourceLevels::placed(double scale, double dx, double dy) const
{
    if (levels_.empty() || !(scale > 0) || !std::isfinite(scale)) {
        return {};
    }
    if (direct_ || levels_.size() == 1) {
        return levelPlaced(levels_.front(), scale, dx, dy);
    }
    // Steps below the first level's working scale; level k alone at whole steps.
    const double steps
        = std::log(scale / (levels_.front().nominalScale * kWorkingFactor)) / std::log(kLevelStep);
    if (!(steps > kWeightEpsilon)) {
        return levelPlaced(levels_.front(), scale, dx, dy);
    }
    const auto upper = static_cast<std::size_t>(std::floor(steps));
    const double weight = steps - std::floor(steps);
    if (upper + 1 >= levels_.size()) {
        return levelPlaced(levels_.back(), scale, dx, dy);
    }
    if (weight < kWeightEpsilon) {
        return levelPlaced(levels_[upper], scale, dx, dy);
    }
    if (weight > 1.0 - kWeightEpsilon) {
        return levelPlaced(levels_[upper + 1], scale, dx, dy);
    }
    // Over an opaque smaller level, the larger one at 1 - weight is the linear blend.
    return levelPlaced(levels_[upper], scale, dx, dy)
        .alphaMultiplied(1.0 - weight)
        .compositedOver(levelPlaced(levels_[upper + 1], scale, dx, dy));
}
