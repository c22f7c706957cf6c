/*
 * Turns presses, drags, arrow steps and ratio changes into a new crop frame held against a limit.
 * mouseDown chooses between move and resize and records the starting frame; mouseDragged acts on
 * that choice, handing a move to drag_ and working a resize out in resizedFrame from the recorded
 * frame; mouseUp ends the gesture. The limit is stored once, in drag_, and moves, resizes and
 * ratio refits read it there, so setLimitedRect has to come before them.
 */
#include "Fenmoor/Motion/CropFrame.h"

#include <algorithm>
#include <cmath>

namespace fm {

void CropFrame::setLimitedRect(const YRect& picture)
{
    drag_.rctLimitedRect = picture.insetBy(-kMargin, -kMargin);
}

void CropFrame::setDisplayRect(const YRect& crop)
{
    // A crop without height gives infinity or NaN here, and the earlier ratio then stays. A 100 x
    // 50 crop stores 2 and gives a 112 x 62 frame.
    const double r = crop.width / crop.height;
    if (std::isfinite(r) && r > 0) {
        dCropRatio = r;
    }
    frame_ = crop.insetBy(-kMargin, -kMargin);
}

void CropFrame::updateDisplayForRatio(double ratio)
{
    bCustomized = false;
    // An unusable ratio still locks the frame; the refit then uses the ratio already held.
    if (std::isfinite(ratio) && ratio > 0) {
        dCropRatio = ratio;
    }
    resizeSelfWithNewRatio();
}

void CropFrame::clear()
{
    // Assigning a fresh object resets the flags, the ratio and the gesture, so a drag in progress
    // ends here; only the frame and the limit are put back.
    const YRect keepFrame = frame_;
    const LimitedDragging keepLimit = drag_;
    *this = CropFrame();
    frame_ = keepFrame;
    drag_.rctLimitedRect = keepLimit.rctLimitedRect;
}

void CropFrame::mouseDown(const YPoint& p)
{
    bIsDragging = true;
    pntLastPoint = p;
    rctLastSelfFrame = frame_;
    pntOffsetToBoundary = {};
    const double w = frame_.width;
    const double h = frame_.height;
    const double x = p.x - frame_.x;
    const double y = p.y - frame_.y;
    if (YRect {0, 0, w, h}.insetBy(kBand, kBand).contains(x, y)) {
        enumMouseDragType = kMove;
        drag_.mouseDown(p, frame_);
        return;
    }
    enumMouseDragType = kResize;
    // The band takes its inner boundary (x = w - 12, y = h - 12) too, which the inner
    // area leaves out: every press belongs to one part.
    const bool left = x < kBand;
    const bool right = !left && x >= w - kBand;
    const bool bottom = y < kBand;
    const bool top = !bottom && y >= h - kBand;
    if ((left || right) && (bottom || top)) {
        enumResizeType = kCorner;
        // Added to a later pointer position, the offset gives the place of the grabbed frame edge:
        // a press at x = 95 in a frame 100 wide stores +5.
        pntOffsetToBoundary = {left ? -x : w - x, bottom ? -y : h - y};
    } else if (left || right) {
        enumResizeType = kLeftRight;
        pntOffsetToBoundary = {left ? -x : w - x, 0};
    } else {
        enumResizeType = kBottomTop;
        pntOffsetToBoundary = {0, bottom ? -y : h - y};
    }
    // The half of the frame that was pressed decides the fixed corner, for edge presses too: a
    // press on the left edge above the middle keeps the bottom right corner in place.
    if (x <= w / 2) {
        enumStationaryPointType = y <= h / 2 ? kTopRight : kBottomRight;
    } else {
        enumStationaryPointType = y >= h / 2 ? kBottomLeft : kTopLeft;
    }
}

bool CropFrame::mouseDragged(const YPoint& p)
{
    if (!bIsDragging) {
        return false;
    }
    const YRect before = frame_;
    if (enumMouseDragType == kMove) {
        if (const auto f = drag_.mouseDragged(p)) {
            const YPoint o = clampedOrigin(*f, drag_.rctLimitedRect);
            frame_ = {o.x, o.y, f->width, f->height};
        }
        return !(frame_ == before);
    }
    // Measured from the press and applied to the frame at mouse-down, not added to the previous
    // step, so rounding and clamping do not build up during a drag.
    double ddx = p.x - pntLastPoint.x;
    double ddy = p.y - pntLastPoint.y;
    if (enumResizeType == kBottomTop) {
        ddx = 0;
    } else if (enumResizeType == kLeftRight) {
        ddy = 0;
    }
    double dx = std::abs(ddx);
    double dy = std::abs(ddy);
    const YRect& s = rctLastSelfFrame;
    const YPoint pointer {p.x + pntOffsetToBoundary.x, p.y + pntOffsetToBoundary.y};
    const int fixed = enumStationaryPointType;
    // The sizes of the steps are known by now; these tests give the sign. A grabbed edge that has
    // come nearer to the fixed side shrinks the frame, so its step turns negative.
    if ((fixed == kBottomLeft || fixed == kTopLeft) ? s.x + s.width > pointer.x : pointer.x > s.x) {
        dx = -dx;
    }
    if ((fixed == kBottomLeft || fixed == kBottomRight) ? s.y + s.height > pointer.y : pointer.y > s.y) {
        dy = -dy;
    }
    frame_ = resizedFrame(dx, dy);
    if (bCustomized) {
        // The ratio is the crop's, so the margins come off first: a 112 x 62 frame gives 100 / 50
        // = 2, not 112 / 62.
        const double r = (frame_.width - 2 * kMargin) / (frame_.height - 2 * kMargin);
        if (std::isfinite(r) && r > 0) {
            dCropRatio = r;
        }
    }
    return true;
}

bool CropFrame::mouseUp(const YPoint& p)
{
    if (!bIsDragging) {
        return false;
    }
    bool moved = false;
    // The last move step must run while bIsDragging is still set, or mouseDragged would return at
    // once. A resize is not advanced to the release point and keeps the frame of its last drag
    // step.
    if (enumMouseDragType == kMove) {
        moved = mouseDragged(p);
        drag_.mouseUp();
    }
    bIsDragging = false;
    pntLastPoint = {};
    rctLastSelfFrame = frame_;
    return moved;
}

bool CropFrame::moveBy(double dx, double dy)
{
    const YRect before = frame_;
    const YPoint o = clampedOrigin(frame_.offsetBy(dx, dy), drag_.rctLimitedRect);
    frame_.x = o.x;
    frame_.y = o.y;
    return !(frame_ == before);
}

double CropFrame::ratioDyFromDx(double dx, double dy) const
{
    // The size comes from dx and, when neither is zero, the sign from dy: at ratio 2, dx = 30 with
    // dy = -5 gives -15. ratioDxFromDy mirrors this.
    return dx * dy > 0 ? dx / dCropRatio : -dx / dCropRatio;
}

double CropFrame::ratioDxFromDy(double dx, double dy) const
{
    return dx * dy > 0 ? dy * dCropRatio : -dy * dCropRatio;
}

YRect CropFrame::resizedFrame(double dx, double dy) const
{
    const YRect& s = rctLastSelfFrame;
    const YRect& l = drag_.rctLimitedRect;
    const bool locked = !bCustomized;
    if (locked) {
        // The ratio is applied to the change, not to the frame, whose margins would distort it.
        // From 112 x 62 at ratio 2, dx = 20 gives dy = 10, a 132 x 72 frame and so a 120 x 60
        // crop.
        dy = dx / dCropRatio;
    }
    double w = s.width + dx;
    double h = s.height + dy;
    // Raising one side to the minimum refits the other when locked. From 112 x 62 at ratio 2, dx =
    // -90 first gives 36 x 24; the height test then raises that to 60 x 36, a 48 x 24 crop.
    if (w < kMinFrame) {
        dx += kMinFrame - w;
        w = kMinFrame;
        if (locked) {
            dy = ratioDyFromDx(dx, dy);
            h = s.height + dy;
        }
    }
    if (h < kMinFrame) {
        dy += kMinFrame - h;
        h = kMinFrame;
        if (locked) {
            dx = ratioDxFromDy(dx, dy);
            w = s.width + dx;
        }
    }
    const int fixed = enumStationaryPointType;
    const bool leftMoves = fixed == kTopRight || fixed == kBottomRight;
    const bool bottomMoves = fixed == kTopLeft || fixed == kTopRight;
    // The origin is the bottom left corner, so it shifts only when the left or bottom side moves;
    // the opposite side then stays where it was.
    double ox = leftMoves ? s.x - dx : s.x;
    double oy = bottomMoves ? s.y - dy : s.y;

    bool corrected = false;
    // The limit is applied after the minimum and therefore wins over it. With the frame at x = 50,
    // 112 wide, and the limit ending at 206, dx = 60 is cut to 44, and at ratio 2 dy becomes 22.
    if (!leftMoves && s.x + w > l.maxX()) {
        w = l.maxX() - s.x;
        corrected = true;
    } else if (leftMoves && ox < l.x) {
        w -= l.x - ox;
        ox = l.x;
        corrected = true;
    }
    if (corrected) {
        dx = w - s.width;
        if (locked) {
            dy = ratioDyFromDx(dx, dy);
            h = s.height + dy;
            if (bottomMoves) {
                oy = s.y - dy;
            }
        }
    }
    // The vertical test comes second because the horizontal correction may have changed h and oy.
    // The flag is reset so that only a vertical cut refits the width.
    corrected = false;
    if (!bottomMoves && s.y + h > l.maxY()) {
        h = l.maxY() - s.y;
        corrected = true;
    } else if (bottomMoves && oy < l.y) {
        h -= l.y - oy;
        oy = l.y;
        corrected = true;
    }
    if (corrected) {
        dy = h - s.height;
        if (locked) {
            dx = ratioDxFromDy(dx, dy);
            w = s.width + dx;
            if (leftMoves) {
                ox = s.x - dx;
            }
        }
    }
    return {ox, oy, w, h};
}

void CropFrame::resizeSelfWithNewRatio()
{
    const YRect image = drag_.rctLimitedRect.insetBy(kMargin, kMargin);
    const YRect c = getDisplayRect();
    const double cx = c.midX();
    const double cy = c.midY();
    // Twice the distance from the crop's centre to the nearer picture edge: the widest crop that
    // can keep this centre.
    const double maxW = 2 * (cx >= image.midX() ? image.maxX() - cx : cx - image.minX());
    const double maxH = 2 * (cy >= image.midY() ? image.maxY() - cy : cy - image.minY());
    const double r = dCropRatio;
    double w = c.width;
    double h = c.height;
    // The longer side is kept and the other derived from it. In a 200 x 100 picture, a 100 x 50
    // crop centred at (60, 50) set to ratio 0.5 becomes 100 x 200, then 50 x 100 by the height
    // cap.
    if (c.width <= c.height) {
        w = h * r;
    } else {
        h = w / r;
    }
    if (w > maxW) {
        w = maxW;
        h = w / r;
    }
    // Capping the height last is enough: it only narrows w, which already fits maxW.
    if (h > maxH) {
        h = maxH;
        w = h * r;
    }
    const YRect f {cx - w / 2 - kMargin, cy - h / 2 - kMargin, w + 2 * kMargin, h + 2 * kMargin};
    const YPoint o = clampedOrigin(f, drag_.rctLimitedRect);
    frame_ = {o.x, o.y, f.width, f.height};
}

CropFrame::Zone CropFrame::cursorZone(const YPoint& local) const
{
    // Tested first, so the moving cursor holds wherever the pointer goes during a move.
    if (bIsDragging && enumMouseDragType == kMove) {
        return Zone::Moving;
    }
    const double w = frame_.width;
    const double h = frame_.height;
    // With y up, this pair is the bottom left and top right corners; the next pair is the other
    // diagonal.
    if (YRect {0, 0, kBand, kBand}.contains(local)
        || YRect {w - kBand, h - kBand, kBand, kBand}.contains(local)) {
        return Zone::ResizeL;
    }
    if (YRect {0, h - kBand, kBand, kBand}.contains(local)
        || YRect {w - kBand, 0, kBand, kBand}.contains(local)) {
        return Zone::ResizeR;
    }
    if (YRect {0, kBand, kBand, h - 2 * kBand}.contains(local)
        || YRect {w - kBand, kBand, kBand, h - 2 * kBand}.contains(local)) {
        return Zone::HorizontalBand;
    }
    if (YRect {kBand, 0, w - 2 * kBand, kBand}.contains(local)
        || YRect {kBand, h - kBand, w - 2 * kBand, kBand}.contains(local)) {
        return Zone::VerticalBand;
    }
    if (YRect {kBand, kBand, w - 2 * kBand, h - 2 * kBand}.contains(local)) {
        return Zone::Inside;
    }
    return Zone::None;
}

YPoint CropFrame::fixedCorner() const
{
    const double w = frame_.width;
    const double h = frame_.height;
    switch (enumStationaryPointType) {
    case kTopLeft:
        return {kMargin, h - kMargin};
    case kTopRight:
        return {w - kMargin, h - kMargin};
    case kBottomRight:
        return {w - kMargin, kMargin};
    default:
        return {kMargin, kMargin};
    }
}

bool CropFrame::showsVerticalCentreLine() const
{
    // Frame and limit are grown by the same margin on both sides, so their centres are those of
    // the crop and the picture.
    return bCanDrawCenterLines || std::abs(frame_.midX() - drag_.rctLimitedRect.midX()) < 1;
}

bool CropFrame::showsHorizontalCentreLine() const
{
    return bCanDrawCenterLines || std::abs(frame_.midY() - drag_.rctLimitedRect.midY()) < 1;
}

} // namespace fm
