#include "Fenmoor/Motion/FrameGeometry.h"

#include <cmath>

namespace {

bool allFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// An empty rectangle at the frame's centre, or at the origin when even that is unknown.
QRectF emptyAtCentre(const QRectF& frame)
{
    const double cx = frame.x() + 0.5 * frame.width();
    const double cy = frame.y() + 0.5 * frame.height();
    if (!std::isfinite(cx) || !std::isfinite(cy)) {
        return QRectF();
    }
    return QRectF(cx, cy, 0.0, 0.0);
}

} // namespace

QRectF fcCorrectCuFrame(bool contain, const QRectF& frame, double ratio)
{
    const double w = frame.width();
    const double h = frame.height();
    // w / h and w / ratio below would give inf or NaN rectangles that reach the
    // renderers' scale factors; a frame without area has no meaningful fit.
    if (!allFinite(frame) || !std::isfinite(ratio) || ratio <= 0.0 || w <= 0.0 || h <= 0.0) {
        return emptyAtCentre(frame);
    }
    const double q = w / h;
    if (ratio == q) {
        return frame;
    }
    double width = 0.0;
    double height = 0.0;
    if (ratio > q) {
        if (contain) {
            height = h;
            width = h * ratio;
        } else {
            width = w;
            height = w / ratio;
        }
    } else {
        if (contain) {
            width = w;
            height = w / ratio;
        } else {
            height = h;
            width = h * ratio;
        }
    }
    const QRectF result(frame.x() + 0.5 * w - 0.5 * width, frame.y() + 0.5 * h - 0.5 * height, width, height);
    // A huge ratio can still overflow one side to infinity.
    return allFinite(result) ? result : emptyAtCentre(frame);
}

QRectF fcMaxStretchFrame(const QRectF& frame, double ratio)
{
    return fcCorrectCuFrame(false, frame, ratio);
}

QRectF fcMinContainFrame(const QRectF& frame, double ratio)
{
    return fcCorrectCuFrame(true, frame, ratio);
}
