#pragma once
// ItemEditHost: what the main window asks of the option panel host
// (ItemEditViewController) while it coordinates editing. Starting an item shows the host
// with that item's panel set; ending ends the set's panels, reports
// itemEditViewControllerWillEndEditting and hides the host. The restart pairs reopen one
// panel after the main window has applied a template or motion to its item.
//
// Threads: GUI thread only. Items are shared with their tracks; a panel keeps its item
// from its start to its end.

#include <QSizeF>

#include <cstdint>
#include <memory>

class PhotoLineItem;
class SlideLineItem;
class TextLineItem;

class ItemEditHost {
public:
    virtual ~ItemEditHost() = default;

    // By the clip's exact kind: a photo (type 1), a video (2) or a text card (3).
    virtual void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem>& block) = 0; // 4
    // A photo or video inside a block (5); a text card inside a block shows no panel.
    virtual void startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip) = 0; // 6
    virtual void endEditting() = 0;
    // The set on show; kept after the end.
    virtual int32_t enumEditType() const = 0;

    virtual void startEdittingTextMotion(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void endEdittingTextMotion() = 0;
    virtual void startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem>& block) = 0;
    virtual void endEdittingTransition() = 0;
    virtual void startEdittingSlideshow(const std::shared_ptr<SlideLineItem>& block) = 0;
    virtual void endEdittingSlideshow() = 0;
    virtual void startEdittingTemplate(const std::shared_ptr<TextLineItem>& clip) = 0;
    virtual void endEdittingTemplate() = 0;

    // For types 1 and 2 the motion panel, for 3 the text motion panel; else nothing.
    virtual void becomeCustomMotion() = 0;
    virtual void previewMotionInMotionCrop() = 0;
    // The mask panel's frame of reference.
    virtual void updateDisplaySize(const QSizeF& size) = 0;
};
