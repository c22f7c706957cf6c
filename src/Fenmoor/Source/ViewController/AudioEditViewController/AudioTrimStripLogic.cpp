/*
 * Converts between rates and strip positions, decides what a press grabs, and turns drags into
 * requests to the delegate. A press records the grabbed part, and later moves act on that record
 * until the release or until editing is turned off. The mouse methods do not store new rates; the
 * drawn positions change when the rate setters are called. Every rectangle depends on the sizes
 * set beforehand.
 */
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimStripLogic.h"

#include <algorithm>
#include <cmath>

namespace {

// A rate the strip can draw: within 0..1, and 0 for what is not a number.
float drawableRate(float rate)
{
    // NaN is tested first because std::clamp would let it through, its comparisons all being
    // false.
    return std::isnan(rate) ? 0.0f : std::clamp(rate, 0.0f, 1.0f);
}

} // namespace

AudioTrimStripLogic::AudioTrimStripLogic(const Sizes& sizes)
    : sizes_(sizes)
{ }

void AudioTrimStripLogic::setLeftTrimRate_(float rate)
{
    // The other trim is the limit, so the order of calls matters: to go from 0.2..0.4 to 0.6..0.9,
    // set the right one first, or the left stops at 0.4.
    leftTrimRate_v = std::min(drawableRate(rate), rightTrimRate_v);
}

void AudioTrimStripLogic::setRightTrimRate_(float rate)
{
    rightTrimRate_v = std::max(drawableRate(rate), leftTrimRate_v);
}

void AudioTrimStripLogic::setPlayRate_(float rate)
{
    playRate_v = drawableRate(rate);
}

void AudioTrimStripLogic::setCanBeEdit_(bool editable)
{
    canBeEdit_v = editable;
    if (!editable) {
        dragType_v = kDragNone;
    }
}

double AudioTrimStripLogic::xForRate(double rate) const
{
    // With a strip 412 wide and a play head 12 wide, rate 0.5 gives 400 * 0.5 = 200, the play
    // head's left edge; its centre, 206, maps back to 0.5 in rateForX.
    return (sizes_.strip.width() - sizes_.playHead.width()) * rate;
}

float AudioTrimStripLogic::rateForX(double x) const
{
    const double span = sizes_.strip.width() - sizes_.playHead.width();
    if (!(span > 0)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp((x - sizes_.playHead.width() / 2) / span, 0.0, 1.0));
}

fm::YRect AudioTrimStripLogic::trackRect() const
{
    const double bw = sizes_.playHead.width();
    return {bw / 2, sizes_.playHead.height(), sizes_.strip.width() - bw, sizes_.trackHeight};
}

fm::YRect AudioTrimStripLogic::trimAreaRect() const
{
    const double left = xForRate(leftTrimRate_v);
    return {sizes_.playHead.width() / 2 + left, sizes_.playHead.height() + 1,
        xForRate(rightTrimRate_v) - left, sizes_.areaHeight};
}

fm::YRect AudioTrimStripLogic::leftHandleRect() const
{
    return {xForRate(leftTrimRate_v) + 2, 0, sizes_.playHead.width() / 2, sizes_.playHead.height()};
}

fm::YRect AudioTrimStripLogic::rightHandleRect() const
{
    const double bw = sizes_.playHead.width();
    return {bw / 2 + xForRate(rightTrimRate_v) - 2, 0, bw / 2, sizes_.playHead.height()};
}

fm::YRect AudioTrimStripLogic::playHeadRect() const
{
    const QSizeF& b = sizes_.playHead;
    return {xForRate(playRate_v), sizes_.strip.height() - b.height(), b.width(), b.height()};
}

AudioTrimStripLogic::DragType AudioTrimStripLogic::hitTest(const fm::YPoint& p) const
{
    const double bw = sizes_.playHead.width();
    const double bh = sizes_.playHead.height();
    const double w = sizes_.strip.width();
    const double h = sizes_.strip.height();
    // The play head's zone is the full width above the handle row, track included, not just its
    // image.
    if (fm::YRect {0, bh, w, h - bh}.contains(p)) {
        return kDragPlayHead;
    }
    if (fm::YRect {xForRate(leftTrimRate_v), 0, bw / 2, bh}.contains(p)) {
        return kDragLeft;
    }
    // Half a play head separates the two zones, so both handles can be grabbed when the trims
    // meet: at x = 200 and bw = 12 they cover 200 to 206 and 206 to 212.
    if (fm::YRect {bw / 2 + xForRate(rightTrimRate_v), 0, bw / 2, bh}.contains(p)) {
        return kDragRight;
    }
    return kDragNone;
}

void AudioTrimStripLogic::mouseDown(const fm::YPoint& p)
{
    if (!canBeEdit_v) {
        return;
    }
    dragType_v = hitTest(p);
    if (dragType_v == kDragPlayHead && delegate_) {
        delegate_->seekPlay(rateForX(p.x));
    }
}

void AudioTrimStripLogic::mouseDragged(const fm::YPoint& p)
{
    if (!canBeEdit_v || dragType_v < 0 || !delegate_) {
        return;
    }
    float r = rateForX(p.x);
    switch (dragType_v) {
    case kDragPlayHead:
        delegate_->seekPlay(r);
        break;
    case kDragLeft:
        // Limited before both calls, so the trim and the play head get the same rate: dragging to
        // 0.9 with the right trim at 0.8 sends 0.8 twice.
        r = std::min(r, rightTrimRate_v);
        delegate_->setLeftTrim(r);
        delegate_->seekPlay(r);
        break;
    case kDragRight:
        r = std::max(r, leftTrimRate_v);
        delegate_->setRightTrim(r);
        delegate_->seekPlay(r);
        break;
    default:
        break;
    }
}
