#include "Fenmoor/Timeline/Common/MotionSourceLevels.h"

#include "Fenmoor/Timeline/Common/LevelResampler.h"
#include "platform/image/LayerPool.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Enough for a zoom by 1 / 0.95^15 (2.2 times) within one clip at about eight times the
// first level's memory in all; a deeper zoom goes on with the last level, and past half
// its size is drawn by the effect layer, whose own reductions keep it from aliasing.
constexpr int kMaxLevels = 16;
// A picture rendered whole above this many pixels is reduced while it is rendered.
constexpr double kMaxWholePixels = 48e6;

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
    levels_.push_back({picture.translated(-extent.x(), -extent.y()), QImage(), 1.0});
}

void MotionSourceLevels::addLevel(const QImage& image, double nominalScale)
{
    const QImage raster = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    levels_.push_back({fm::EffectImage::fromImage(raster), raster, nominalScale});
}

void MotionSourceLevels::prepare(
    const fm::EffectImage& picture, double largestScale, double smallestScale, bool still, double maxPixels)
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
    // Never below the picture's own size for lack of budget, never above it for a still.
    const double budget
        = std::max(1.0, std::sqrt(std::max(0.0, maxPixels) / (whole.width() * whole.height())));
    const double first
        = still ? std::min(1.0, largestScale) : std::min(budget, largestScale / kWorkingFactor);

    // Rendered once through the clip's recipe at full size, then resized with a filter
    // that treats every pixel alike (LevelResampler).
    const bool renderWhole = whole.width() * whole.height() <= kMaxWholePixels;
    // A picture that is its pixels alone is taken as it is: a full-size copy of a photo
    // is tens of megabytes, held while the levels are made.
    QImage level = renderWhole ? picture.plainRaster() : QImage();
    if (level.isNull()) {
        level = picture.render(extent, pixelsAt(whole, renderWhole ? 1.0 : std::min(1.0, first)));
    }
    if (level.isNull()) {
        qWarning("MotionSourceLevels: the picture could not be rendered");
        return;
    }
    level = resized(level, pixelsAt(whole, first));
    if (level.isNull()) {
        qWarning("MotionSourceLevels: the first level could not be made");
        return;
    }
    pictureSize_ = whole;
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
        if (level.isNull()) {
            break; // the levels made so far serve
        }
        addLevel(level, nominal);
    }
}

LevelSampler::Placement MotionSourceLevels::placementOf(
    const Level& level, double scale, double dx, double dy, bool overBlack) const
{
    // Per axis, as the level's whole-pixel size is not exactly the nominal scale.
    const QSizeF pixels = level.raster.isNull() ? pictureSize_ : QSizeF(level.raster.size());
    return {scale * pictureSize_.width() / pixels.width(), scale * pictureSize_.height() / pixels.height(),
        dx, dy, overBlack};
}

fm::EffectImage MotionSourceLevels::placed(
    double scale, double dx, double dy, const QSize& output, bool overBlack, bool* opaque)
{
    if (opaque) {
        *opaque = false;
    }
    if (levels_.empty() || !(scale > 0) || !std::isfinite(scale) || output.isEmpty()) {
        return {};
    }
    const auto byEffectLayer = [&](const Level& level) {
        const LevelSampler::Placement at = placementOf(level, scale, dx, dy);
        return level.image.transformed(QTransform(at.scaleX, 0, 0, at.scaleY, at.dx, at.dy));
    };
    if (direct_) {
        return byEffectLayer(levels_.front());
    }
    // Steps below the first level's working scale; level k alone at whole steps.
    const double steps
        = std::log(scale / (levels_.front().nominalScale * kWorkingFactor)) / std::log(kLevelStep);
    if (scale < 0.5 * levels_.back().nominalScale) {
        return byEffectLayer(levels_.back());
    }
    std::size_t upper = 0;
    int weight = 0; // of the level below `upper`, in 1/256
    if (steps > 0 && std::isfinite(steps)) {
        upper = std::min(static_cast<std::size_t>(std::floor(steps)), levels_.size() - 1);
        if (upper + 1 < levels_.size()) {
            weight = static_cast<int>(std::lround((steps - std::floor(steps)) * 256.0));
        }
    }
    if (weight == 256) {
        ++upper;
        weight = 0;
    }
    if (frame_.size() != output || !fm::detail::LayerPool::unshared(frame_)) {
        // Every pixel is written below; the buffer comes back to the pool when the last
        // frame made in it is let go.
        frame_ = fm::detail::LayerPool::shared().scratchLayer(output);
        if (frame_.isNull()) {
            return {};
        }
    }
    if (weight > 0) {
        LevelSampler::drawBlend(levels_[upper].raster, placementOf(levels_[upper], scale, dx, dy, overBlack),
            levels_[upper + 1].raster, placementOf(levels_[upper + 1], scale, dx, dy), weight, frame_);
    } else {
        LevelSampler::draw(
            levels_[upper].raster, placementOf(levels_[upper], scale, dx, dy, overBlack), frame_);
    }
    if (opaque) {
        *opaque = overBlack;
    }
    // Laid over black the frame is opaque throughout, and says so: a frame made from it
    // is then known opaque (the export's encoder takes it without a look at its pixels).
    return overBlack ? fm::EffectImage::fromOpaqueImage(frame_) : fm::EffectImage::fromImage(frame_);
}
