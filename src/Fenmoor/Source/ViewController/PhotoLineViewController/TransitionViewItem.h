#pragma once
// TransitionViewItem: the small mark left of a photo block whose clip or slideshow uses a
// transition. It shows the transition's thumbnail (asked of its block at every paint; it
// keeps none of its own), mirrors the block's chosen and drop-accept states, and hands
// presses on to its block, so a press on the mark chooses and drags the block.
//
// Each block owns one mark (28 x 28 when made); the track places it in the track's
// coordinates (y-up), shows it while the block uses a transition, and maps the
// transition's part of the block's time onto it.
//
// Archive: the frame under "Frame" only; read back, the mark is neither chosen nor
// accepting and has no delegate until its block sets itself.
//
// Threads: made and read on any thread (unarchiving); used on the GUI thread.
// Ownership: held by its block (std::shared_ptr); the delegate is not owned.

#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "platform/foundation/Archivable.h"

#include <QImage>
#include <QPointF>

#include <optional>

class PhotoViewHost;
struct DragStart;

// What a mark asks of its block.
class TransitionViewItemDelegate {
public:
    virtual ~TransitionViewItemDelegate() = default;
    virtual QImage transThumbnailImage() const { return {}; }
    // A press on the mark, taken by the block as its own; true when it was taken.
    virtual bool mouseDown(Qt::KeyboardModifiers /*modifiers*/) { return false; }
    // The drag of a press on the mark that moved; the press in the track's coordinates.
    virtual std::optional<DragStart> markDragStart(fm::YPoint /*pressInTrack*/) const;
};

class TransitionViewItem final : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TransitionViewItem)
public:
    static constexpr fm::YRect kMarkFrame {0, 0, 28, 28};

    explicit TransitionViewItem(const fm::YRect& frame = kMarkFrame);
    ~TransitionViewItem() override;

    TransitionViewItemDelegate* delegate() const { return delegate_; }
    void setDelegate(TransitionViewItemDelegate* delegate) { delegate_ = delegate; }

    // The block's current thumbnail; null without a delegate.
    QImage transThumbnailImage() const;
    QImage showThumbnailImage_() const { return transThumbnailImage(); }
    // Redraws; the image is not kept (the next paint asks the block).
    void setShowThumbnailImage_(const QImage& image);
    void displayView();

    bool isChoose_() const { return chosen_; }
    void setIsChoose_(bool v);
    bool isAccept_() const { return accepting_; }
    void setIsAccept_(bool v);

    // Shown by the track while the block uses a transition; made hidden.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // In the track's coordinates, y-up.
    const fm::YRect& frame() const { return frame_; }
    void setFrame(const fm::YRect& frame);
    void setFrameOrigin(double x, double y) { setFrame({x, y, frame_.width, frame_.height}); }

    // A left press, handed to the block; false (ignored) without a delegate.
    bool mouseDown(Qt::KeyboardModifiers modifiers);

    PhotoViewHost* host() const { return host_; }
    void setHost(PhotoViewHost* host) { host_ = host; }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    void redraw();

    fm::YRect frame_;
    bool hidden_ = true;
    bool chosen_ = false;
    bool accepting_ = false;
    TransitionViewItemDelegate* delegate_ = nullptr;
    PhotoViewHost* host_ = nullptr;
};
FM_REGISTER_ARCHIVABLE(TransitionViewItem)
