#include "platform/image/RasterSource.h"

#include "platform/image/AreaDownscale.h"
#include "platform/image/BandedDraw.h"
#include "platform/image/BilinearShift.h"
#include "platform/image/LayerPool.h"

#include <cmath>

namespace fm::detail {

namespace {

constexpr qreal kEpsilon = 1e-9;

bool isWhole(qreal v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

// How many halvings bring a scale of one axis to at least 1/2 while keeping it at most 1:
// the remaining bilinear step then never skips source pixels.
int halvingsFor(qreal scale)
{
    if (scale >= 0.5 || scale <= kEpsilon) {
        return 0;
    }
    return std::min(30, static_cast<int>(std::floor(std::log2(1.0 / scale))));
}

} // namespace

RasterSource::RasterSource(QImage image, bool cached)
    : image_(std::move(image))
    , cached_(cached)
{ }

RasterSource::~RasterSource()
{
    LayerPool::letGo(image_);
}

void RasterSource::draw(QPainter& painter, const QRect& clip, const QTransform& pixelToDevice) const
{
    const QTransform& m = pixelToDevice;
    if (std::abs(m.determinant()) < kEpsilon || clip.isEmpty() || image_.isNull()) {
        return;
    }
    const bool translateOnly = std::abs(m.m11() - 1) < kEpsilon && std::abs(m.m22() - 1) < kEpsilon
        && std::abs(m.m12()) < kEpsilon && std::abs(m.m21()) < kEpsilon && m.isAffine();
    if (translateOnly) {
        if (isWhole(m.dx()) && isWhole(m.dy())) {
            drawImageInBands(painter, QPoint(qRound(m.dx()), qRound(m.dy())), image_);
            return;
        }
        QPoint at;
        const QImage shifted = shiftSubPixel(image_, QPointF(m.dx(), m.dy()), clip, &at);
        if (!shifted.isNull()) {
            drawImageInBands(painter, at, shifted);
        }
        return;
    }
    // Lengths of the source's unit axes on the device: how much each axis shrinks.
    const int log2x = halvingsFor(std::hypot(m.m11(), m.m12()));
    const int log2y = halvingsFor(std::hypot(m.m21(), m.m22()));
    QImage picture = log2x || log2y ? reduced(log2x, log2y) : image_;
    if (picture.isNull()) {
        picture = image_; // out of memory for the reduction: sample the full picture
    }
    const QTransform toDevice = QTransform::fromScale(qreal(image_.width()) / picture.width(),
                                    qreal(image_.height()) / picture.height())
        * m;
    painter.setTransform(toDevice);
    painter.drawImage(QPointF(0, 0), picture);
    painter.resetTransform();
}

QImage RasterSource::reduced(int log2x, int log2y) const
{
    if (!cached_) {
        return areaDownscale(image_, log2x, log2y);
    }
    std::lock_guard lock(cacheMutex_);
    for (auto it = reductions_.begin(); it != reductions_.end(); ++it) {
        if (it->log2x == log2x && it->log2y == log2y) {
            Reduction hit = std::move(*it);
            reductions_.erase(it);
            reductions_.push_back(std::move(hit));
            return reductions_.back().image;
        }
    }
    // Made under the lock: a second thread that wants the same size waits for this one
    // instead of making it again.
    QImage made = areaDownscale(image_, log2x, log2y);
    if (reductions_.size() >= kMaxReductions) {
        reductions_.erase(reductions_.begin());
    }
    reductions_.push_back({log2x, log2y, made});
    return made;
}

int RasterSource::cachedReductions() const
{
    std::lock_guard lock(cacheMutex_);
    return static_cast<int>(reductions_.size());
}

} // namespace fm::detail
