/*
 * Holds the mark's frame and flags and passes the rest on: changes go out to the host, while the
 * thumbnail and presses are handled by the delegate. A change of look asks the host for a repaint,
 * a change of place or visibility for a new placing. Either pointer may be null, so each use tests
 * it first.
 */
#include "TransitionViewItem.h"

#include "PhotoViewHost.h"

#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {
const QString kFrameKey = QStringLiteral("Frame");
}

std::optional<DragStart> TransitionViewItemDelegate::markDragStart(fm::YPoint) const
{
    return std::nullopt;
}

TransitionViewItem::TransitionViewItem(const fm::YRect& frame)
    : frame_(frame)
{ }

TransitionViewItem::~TransitionViewItem() = default;

QImage TransitionViewItem::transThumbnailImage() const
{
    return delegate_ ? delegate_->transThumbnailImage() : QImage();
}

void TransitionViewItem::setShowThumbnailImage_(const QImage&)
{
    redraw();
}

void TransitionViewItem::displayView()
{
    redraw();
}

void TransitionViewItem::setIsChoose_(bool v)
{
    chosen_ = v;
    redraw();
}

void TransitionViewItem::setIsAccept_(bool v)
{
    accepting_ = v;
    redraw();
}

// Visibility goes out through frameDidChange, as the host has no separate call for it; setting the
// same value again tells nobody.
void TransitionViewItem::setHidden(bool hidden)
{
    if (hidden_ != hidden) {
        hidden_ = hidden;
        if (host_) {
            host_->frameDidChange();
        }
    }
}

void TransitionViewItem::setFrame(const fm::YRect& frame)
{
    if (frame_ == frame) {
        return;
    }
    frame_ = frame;
    if (host_) {
        host_->frameDidChange();
    }
}

bool TransitionViewItem::mouseDown(Qt::KeyboardModifiers modifiers)
{
    return delegate_ && delegate_->mouseDown(modifiers);
}

void TransitionViewItem::redraw()
{
    if (host_) {
        host_->setNeedsDisplay();
    }
}

void TransitionViewItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeRect(kFrameKey, QRectF(frame_.x, frame_.y, frame_.width, frame_.height));
}

// An archive without a frame falls back to kMarkFrame, 28 x 28 at the origin. The fields are
// written directly, so no host is told, and hidden_ is left as it was.
void TransitionViewItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    const QRectF r = coder.decodeRect(
        kFrameKey, QRectF(kMarkFrame.x, kMarkFrame.y, kMarkFrame.width, kMarkFrame.height));
    frame_ = fm::yRectFrom(r);
    chosen_ = false;
    accepting_ = false;
}
