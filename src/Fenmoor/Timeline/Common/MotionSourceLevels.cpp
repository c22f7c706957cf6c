#include "Fenmoor/Timeline/Common/MotionSourceLevels.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// More levels than this would mean a zoom of 2^6 within one clip: the last level serves.
constexpr int kMaxLevels = 13;
// A picture rendered whole above this many pixels is reduced while it is rendered.
constexpr double kMaxWholePixels = 48e6;
// Blend weights this close to a level draw that level alone.
constexpr double kWeightEpsilon = 1.0 / 512.0;

QSize pixelsAt(const QSizeF& size, double scale)
{
    return QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
        std::max(1, static_cast<int>(std::lround(size.height() * scale))));
}

} // namespace

void MotionSourceLevels::clear()
{
    levels_.clear();
    pictureSize_ = QSizeF();
}

void MotionSourceLevels::prepareDirect(const fm::EffectImage& picture)
{
    clear();
    const QRectF extent = picture.isNull() ? QRectF() : picture.extent();
    if (extent.isEmpty() || picture.isInfinite()) {
        return;
    }
    pictureSize_ = extent.size();
    levels_.push_back({picture.translated(-extent.x(), -extent.y()), 1.0, pictureSize_});
}

void MotionSourceLevels::prepare(const fm::EffectImage& picture, double largestScale, double smallestScale)
{
    clear();
    const QRectF extent = picture.isNull() ? QRectF() : picture.extent();
    if (extent.isEmpty() || picture.isInfinite() || !(largestScale > 0) || !std::isfinite(largestScale)) {
        return;
    }
    const double top = std::min(1.0, largestScale);
    const double bottom = std::isfinite(smallestScale) && smallestScale > 0 ? std::min(smallestScale, top) : top;

    // Rendered once through the clip's recipe at full size, then area-reduced: the layer's
    // own resampling is bilinear above a half, which would alias the finest detail.
    const QSizeF whole = extent.size();
    const bool renderWhole = whole.width() * whole.height() <= kMaxWholePixels;
    QImage level = picture.render(extent, renderWhole ? pixelsAt(whole, 1.0) : pixelsAt(whole, top));
    if (level.isNull()) {
        qWarning("MotionSourceLevels: the picture could not be rendered");
        return;
    }
    const QSize topPixels = pixelsAt(whole, top);
    if (level.size() != topPixels) {
        level = level.scaled(topPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    pictureSize_ = whole;
    double nominal = top;
    levels_.push_back({fm::EffectImage::fromImage(level), nominal, QSizeF(level.size())});
    while (nominal > bottom * (1.0 + 1e-9) && static_cast<int>(levels_.size()) < kMaxLevels
        && level.width() > 1 && level.height() > 1) {
        nominal *= kLevelStep;
        level = level.scaled(pixelsAt(whole, nominal), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        levels_.push_back({fm::EffectImage::fromImage(level), nominal, QSizeF(level.size())});
    }
}

fm::EffectImage MotionSourceLevels::levelPlaced(const Level& level, double scale, double dx, double dy) const
{
    // Per axis, as the level's whole-pixel size is not exactly the nominal scale.
    const double sx = scale * pictureSize_.width() / level.pixels.width();
    const double sy = scale * pictureSize_.height() / level.pixels.height();
    return level.image.transformed(QTransform(sx, 0, 0, sy, dx, dy));
}

fm::EffectImage MotionSourceLevels::placed(double scale, double dx, double dy, const QSizeF& output)
{
    if (levels_.empty() || !(scale > 0) || !std::isfinite(scale)) {
        return {};
    }
    const double relative = scale / levels_.front().nominalScale;
    if (levels_.size() == 1 || relative >= 1.0) {
        return levelPlaced(levels_.front(), scale, dx, dy);
    }
    const double steps = std::log(relative) / std::log(kLevelStep);
    const auto upper = static_cast<std::size_t>(std::floor(steps));
    if (upper + 1 >= levels_.size()) {
        return levelPlaced(levels_.back(), scale, dx, dy);
    }
    const double weight = steps - std::floor(steps);
    if (weight < kWeightEpsilon) {
        return levelPlaced(levels_[upper], scale, dx, dy);
    }
    if (weight > 1.0 - kWeightEpsilon) {
        return levelPlaced(levels_[upper + 1], scale, dx, dy);
    }
    const QRectF frame(QPointF(0, 0), output);
    const QSize size = output.toSize().expandedTo(QSize(1, 1));
    if (!levelPlaced(levels_[upper], scale, dx, dy).renderInto(scratchA_, frame, size)
        || !levelPlaced(levels_[upper + 1], scale, dx, dy).renderInto(scratchB_, frame, size)) {
        return levelPlaced(levels_[upper], scale, dx, dy);
    }
    blendInto(scratchA_, scratchB_, weight);
    return fm::EffectImage::fromImage(scratchA_);
}

void MotionSourceLevels::blendInto(QImage& out, const QImage& b, double weightOfB)
{
    const auto wb = static_cast<quint32>(std::lround(weightOfB * 256.0));
    const quint32 wa = 256 - wb;
    for (int y = 0; y < out.height(); ++y) {
        auto* o = reinterpret_cast<quint32*>(out.scanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Two channels per 32-bit lane; premultiplied values blend linearly.
            const quint32 p = o[x];
            const quint32 r = q[x];
            const quint32 rb = (((p & 0x00ff00ffu) * wa + (r & 0x00ff00ffu) * wb) >> 8) & 0x00ff00ffu;
            const quint32 ag = ((((p >> 8) & 0x00ff00ffu) * wa + ((r >> 8) & 0x00ff00ffu) * wb)) & 0xff00ff00u;
            o[x] = rb | ag;
        }
    }
}
