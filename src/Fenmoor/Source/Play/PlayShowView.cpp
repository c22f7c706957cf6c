/*
 * Paints the preview frame over the given area, either by scaling it on the spot or by laying down
 * a picture scaled beforehand. setImageShow() numbers the frame, fittedFrame() may scale it
 * elsewhere, and fittedFrameArrived() takes the result back only under the current number. Both
 * ways go through drawFrame(), so they share the same black ground and smooth scaling.
 */
#include "Fenmoor/Source/Play/PlayShowView.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows of device pixels drawn at a time by fittedFrame(): few enough that Qt's raster
// engine keeps a band on the calling thread instead of splitting it over its own pool.
constexpr int kFitBandRows = 48;

void drawFrame(QPainter& painter, const QRectF& bounds, const QImage& frame)
{
    painter.fillRect(bounds, Qt::black);
    if (!frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, frame, QRectF(frame.rect()));
    }
}

} // namespace

uint64_t PlayShowView::setImageShow(const QImage& image)
{
    imageShow_ = image;
    fitted_ = QImage(); // of an earlier frame
    return ++frameNumber_;
}

// Rounds to the nearest pixel: a width of 333.5 at ratio 1.5 is 500.25, so 500. fittedFrame() and
// fittedFor() must both size through here, or their sizes would not match.
QSize PlayShowView::deviceSize(const QSizeF& bounds, qreal devicePixelRatio)
{
    return QSize(static_cast<int>(std::lround(bounds.width() * devicePixelRatio)),
        static_cast<int>(std::lround(bounds.height() * devicePixelRatio)));
}

bool PlayShowView::worthFitting(const QImage& frame, const QSize& deviceSize)
{
    return !frame.isNull() && !deviceSize.isEmpty() && frame.size() != deviceSize;
}

QImage PlayShowView::fittedFrame(const QImage& frame, const QSizeF& bounds, qreal devicePixelRatio)
{
    const QSize size = deviceSize(bounds, devicePixelRatio);
    if (size.isEmpty()) {
        return {};
    }
    QImage out(size, QImage::Format_RGB32);
    out.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&out);
    const QRectF area(QPointF(0, 0), bounds);
    // 100 rows are drawn as bands of 48, 48 and 4. Each pass draws the whole area and only the
    // clip moves, so the scaling stays the same across bands. The black fill also gives the new
    // image its first defined pixels.
    for (int top = 0; top < size.height(); top += kFitBandRows) {
        painter.save();
        // The band in the painter's (logical) coordinates: whole device rows.
        painter.setClipRect(QRectF(0, top / devicePixelRatio, bounds.width(),
            std::min(kFitBandRows, size.height() - top) / devicePixelRatio));
        drawFrame(painter, area, frame);
        painter.restore();
    }
    return out;
}

bool PlayShowView::fittedFrameArrived(uint64_t number, const QImage& fitted)
{
    if (number != frameNumber_) {
        return false;
    }
    fitted_ = fitted;
    return true;
}

QImage PlayShowView::fittedFor(const QSizeF& bounds, qreal devicePixelRatio) const
{
    // The ratio must match as well as the size, because 800 pixels cover 400 logical units at
    // ratio 2 but 800 at ratio 1.
    const bool fits = !fitted_.isNull() && fitted_.size() == deviceSize(bounds, devicePixelRatio)
        && fitted_.devicePixelRatio() == devicePixelRatio;
    return fits ? fitted_ : QImage();
}

void PlayShowView::drawRect(QPainter& painter, const QRectF& bounds) const
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (const QImage fitted = fittedFor(bounds.size(), ratio); !fitted.isNull()) {
        painter.drawImage(bounds.topLeft(), fitted);
    } else {
        drawFrame(painter, bounds, imageShow_);
    }
    painter.restore();
}
