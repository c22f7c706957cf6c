/*
 * Holds the geometry and gesture rules of a pan and zoom given by a start and an end frame, in
 * y-up view points. Statuses become frames and go back again relative to the watched rectangle and
 * a base frame that stands for zoom 1. A gesture runs mouseDown, mouseDragged, mouseUp: the press
 * picks the frame and the kind of drag and stores the starting values the later calls rely on.
 */
#include "Fenmoor/Motion/MotionFrames.h"

#include "Fenmoor/Motion/FrameGeometry.h"

#include <cmath>

namespace fm {

namespace {

YRect fitted(const YRect& r, double ratio, bool inside)
{
    // The fits are centred, so y-up values go through QRectF unchanged.
    const QRectF q = inside ? fcMaxStretchFrame(QRectF(r.x, r.y, r.width, r.height), ratio)
                            : fcMinContainFrame(QRectF(r.x, r.y, r.width, r.height), ratio);
    return {q.x(), q.y(), q.width(), q.height()};
}

YRect grown(const YRect& r, double by)
{
    return r.insetBy(-by, -by);
}

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

double MotionFrames::ratio() const
{
    // A zero height gives infinity or NaN; falling back to 1 keeps later divisions by the ratio
    // finite.
    const double r = szDisplaySize.width() / szDisplaySize.height();
    return finitePositive(r) ? r : 1.0;
}

YRect MotionFrames::baseFrame(const YRect& watched, double ratio, bool small)
{
    return fitted(watched, ratio, small);
}

// Offsets count in half sides of watched, so 1 puts the centre on its right or top edge. Example:
// watched 400 by 300 at (0, 0), base 400 by 225, status 0.5, 0, 0.5: the centre is (200 + 200 *
// 0.5, 150) = (300, 150) and the size 200 by 112.5.
YRect MotionFrames::frameFromStatus(const _MotionStatus_& s, const YRect& watched, const YRect& base)
{
    const double cx = watched.midX() + watched.width / 2 * s.dXRatio;
    const double cy = watched.midY() + watched.height / 2 * s.dYRatio;
    const double w = base.width * s.dZoomRatio;
    const double h = base.height * s.dZoomRatio;
    return {cx - w / 2, cy - h / 2, w, h};
}

// The inverse of frameFromStatus: centre (300, 150) and width 200 give 0.5, 0, 0.5 again. Zoom is
// read from the width alone, so the frame must have the base's aspect. It divides by the sides, so
// canMapStatus must hold first.
_MotionStatus_ MotionFrames::statusFromFrame(const YRect& frame, const YRect& watched, const YRect& base)
{
    return {(frame.midX() - watched.midX()) / (watched.width / 2),
        (frame.midY() - watched.midY()) / (watched.height / 2), frame.width / base.width};
}

bool MotionFrames::canMapStatus(const YRect& watched, const YRect& base)
{
    return finitePositive(watched.width) && finitePositive(watched.height) && finitePositive(base.width)
        && finitePositive(base.height) && std::isfinite(watched.x) && std::isfinite(watched.y);
}

void MotionFrames::updateWithMotionStatus(const _MotionStatus_& start, const _MotionStatus_& end)
{
    const YRect base = baseFrame();
    rctStartFrame = frameFromStatus(start, rctWatchedFrame, base);
    rctEndFrame = frameFromStatus(end, rctWatchedFrame, base);
}

void MotionFrames::updateDisplaySize(const QSizeF& size)
{
    szDisplaySize = size;
    const double r = ratio();
    // Each frame is refitted from its present shape, not from a status. The fit is centred, so the
    // arrow stays right.
    rctStartFrame = fitted(rctStartFrame, r, bSmall);
    rctEndFrame = fitted(rctEndFrame, r, bSmall);
}

MotionFrames::Reports MotionFrames::reset()
{
    rctStartFrame = rctWatchedFrame;
    rctEndFrame = rctWatchedFrame;
    updateDisplaySize(szDisplaySize);
    makeArrowVector();
    return {true, false};
}

void MotionFrames::makeArrowVector()
{
    const double dx = rctStartFrame.midX() - rctEndFrame.midX();
    const double dy = rctStartFrame.midY() - rctEndFrame.midY();
    const double len = std::hypot(dx, dy);
    if (len == 0 || !std::isfinite(len)) {
        szArrowVector = {-kArrowLength, 0};
        return;
    }
    szArrowVector = {kArrowLength * dx / len, kArrowLength * dy / len};
}

void MotionFrames::mouseDown(const YPoint& p)
{
    bHavingDragged = false;
    // Only the selected frame gets the margin, so it can be grabbed a little outside its edge.
    const YRect s = enumMotionFrameType == kStart ? grown(rctStartFrame, kHitMargin) : rctStartFrame;
    const YRect e = enumMotionFrameType == kEnd ? grown(rctEndFrame, kHitMargin) : rctEndFrame;
    const bool inS = s.contains(p);
    const bool inE = e.contains(p);
    bIsValidAction = inS || inE;
    bIsOverlapPart = inS && inE;
    // A press in both frames leaves the selection alone; mouseUp switches it if no drag followed.
    if (!bIsOverlapPart) {
        if (inS && enumMotionFrameType == kEnd) {
            enumMotionFrameType = kStart;
        } else if (inE && enumMotionFrameType == kStart) {
            enumMotionFrameType = kEnd;
        }
    }
    const YRect c = enumMotionFrameType == kStart ? s : e;
    if (bIsValidAction) {
        // The side bands run the full height, so a corner counts as a horizontal resize.
        const YRect left {c.minX(), c.minY(), kBand, c.height};
        const YRect right {c.maxX() - kBand, c.minY(), kBand, c.height};
        if (c.insetBy(kBand, kBand).contains(p)) {
            enumDragFrameType = kMove;
        } else if (left.contains(p) || right.contains(p)) {
            enumDragFrameType = kResizeHorizontal;
        } else {
            enumDragFrameType = kResizeVertical;
        }
    }
    pntTempPoint = p;
    rctTempFrame = selectedFrame();
    pntTempCenter = {rctTempFrame.midX(), rctTempFrame.midY()};
}

MotionFrames::Reports MotionFrames::mouseDragged(const YPoint& p)
{
    Reports reports;
    if (!bIsValidAction) {
        return reports;
    }
    if (!bIsCustomStatus) {
        bIsCustomStatus = true;
        reports.customStatus = true;
    }
    bHavingDragged = true;
    if (enumDragFrameType == kMove) {
        // The offset is taken from the press, not from the last event, so a frame held back at the
        // limit follows the pointer again without drift.
        setSelectedFrame(
            makeOriginValidOfFrame(rctTempFrame.offsetBy(p.x - pntTempPoint.x, p.y - pntTempPoint.y)));
    } else {
        const double r = ratio();
        double w = 0;
        double h = 0;
        if (enumDragFrameType == kResizeHorizontal) {
            // The pointer marks one edge and the opposite one mirrors it: with the centre at x
            // 200, the pointer at 290 and a ratio of 1.5, w is 180 and h 120.
            w = 2 * std::abs(p.x - pntTempCenter.x);
            h = w / r;
        } else {
            h = 2 * std::abs(p.y - pntTempCenter.y);
            w = h * r;
        }
        // Size comes before origin because the limit on the origin depends on the size. That limit
        // may shift the centre, so the centre is stored anew for the next event.
        const YRect f
            = makeOriginValidOfFrame(makeSizeValidOfFrame(resizedAboutCentre(selectedFrame(), w, h)));
        setSelectedFrame(f);
        pntTempCenter = {f.midX(), f.midY()};
    }
    makeArrowVector();
    return reports;
}

MotionFrames::Reports MotionFrames::mouseUp()
{
    Reports reports;
    if (!bIsValidAction) {
        return reports;
    }
    bIsValidAction = false;
    if (!bHavingDragged && bIsOverlapPart) {
        enumMotionFrameType = enumMotionFrameType == kStart ? kEnd : kStart;
    }
    reports.updateStatus = true;
    pntTempPoint = {};
    rctTempFrame = {};
    return reports;
}

MotionFrames::Reports MotionFrames::keyDown(Key key)
{
    rctTempFrame = selectedFrame();
    const double r = ratio();
    // Steps that keep the aspect: at 16:9 a is 1.78 and b is 1, so Equal adds 3.56 to the width
    // and 2 to the height about the same centre; at 0.5 they are 1 and 2.
    const double a = r >= 1 ? r : 1;
    const double b = r >= 1 ? 1 : 1 / r;
    // t refers to rctTempFrame, which must therefore stay set until the switch is done.
    const YRect& t = rctTempFrame;
    switch (key) {
    case Key::Equal:
        setSelectedFrame(makeSizeValidOfFrame({t.x - a, t.y - b, t.width + 2 * a, t.height + 2 * b}));
        break;
    case Key::Minus:
        setSelectedFrame(makeSizeValidOfFrame({t.x + a, t.y + b, t.width - 2 * a, t.height - 2 * b}));
        break;
    case Key::Left:
        setSelectedFrame(makeOriginValidOfFrame(t.offsetBy(-1, 0)));
        break;
    case Key::Right:
        setSelectedFrame(makeOriginValidOfFrame(t.offsetBy(1, 0)));
        break;
    case Key::Down:
        setSelectedFrame(makeOriginValidOfFrame(t.offsetBy(0, -1)));
        break;
    case Key::Up:
        setSelectedFrame(makeOriginValidOfFrame(t.offsetBy(0, 1)));
        break;
    }
    rctTempFrame = {};
    makeArrowVector();
    return {true, true};
}

// Keeps a strip of kStayInView within the view, while the rest of the frame may lie outside. A
// frame wholly past the right edge comes back to x = viewWidth - kStayInView.
YRect MotionFrames::makeOriginValidOfFrame(const YRect& f) const
{
    YRect out = f;
    if (f.maxX() < kStayInView) {
        out.x = kStayInView - f.width;
    }
    if (f.minX() > viewWidth - kStayInView) {
        out.x = viewWidth - kStayInView;
    }
    if (f.maxY() < kStayInView) {
        out.y = kStayInView - f.height;
    }
    if (f.minY() > viewHeight - kStayInView) {
        out.y = viewHeight - kStayInView;
    }
    return out;
}

YRect MotionFrames::makeSizeValidOfFrame(const YRect& f) const
{
    if (std::min(f.width, f.height) >= kMinSide) {
        return f;
    }
    const double r = ratio();
    // The shorter side becomes kMinSide: at a ratio of 0.5 the result is kMinSide wide and twice
    // that high.
    return r < 1 ? resizedAboutCentre(f, kMinSide, kMinSide / r)
                 : resizedAboutCentre(f, kMinSide * r, kMinSide);
}

YRect MotionFrames::resizedAboutCentre(const YRect& f, double w, double h)
{
    return {f.midX() - w / 2, f.midY() - h / 2, w, h};
}

MotionFrames::Zone MotionFrames::cursorZone(const YPoint& p) const
{
    const YRect& f = selectedFrame();
    const double half = kBand / 2;
    auto square = [&](double cx, double cy) { return YRect {cx - half, cy - half, kBand, kBand}; };
    // The squares are centred on the corners, half outside the frame, and are tested before the
    // bands.
    if (square(f.minX(), f.minY()).contains(p) || square(f.maxX(), f.maxY()).contains(p)) {
        return Zone::ResizeL;
    }
    if (square(f.minX(), f.maxY()).contains(p) || square(f.maxX(), f.minY()).contains(p)) {
        return Zone::ResizeR;
    }
    const double bandH = f.height - 2 * kBand;
    const double bandW = f.width - 2 * kBand;
    if (YRect {f.minX() - half, f.minY() + half, kBand, bandH}.contains(p)
        || YRect {f.maxX() - half, f.minY() + half, kBand, bandH}.contains(p)) {
        return Zone::HorizontalBand;
    }
    if (YRect {f.minX() + half, f.minY() - half, bandW, kBand}.contains(p)
        || YRect {f.minX() + half, f.maxY() - half, bandW, kBand}.contains(p)) {
        return Zone::VerticalBand;
    }
    return Zone::None;
}

} // namespace fm
