#pragma once
// RenderBlock: what the slideshow render controller reads of one slideshow-template
// block of the photo track: its clips in showing order, its transition, its slideshow
// and background settings.
//
// The block model implements it; tests implement it with fakes. Render code holds blocks
// through std::weak_ptr and never keeps them alive: the timeline owns them.
//
// Threads: written on the GUI thread, read on the serial work thread; implementations
// return the clip list as a copy, so a reader never walks a list being changed.

#include "Fenmoor/Timeline/Common/RenderClip.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"

#include <QVariantMap>

#include <memory>
#include <vector>

class RenderBlock {
public:
    virtual ~RenderBlock() = default;

    virtual std::vector<std::shared_ptr<RenderClip>> mtAryPhotoLineItems() const = 0;
    // {"QuartzType": "QuartzType_Transition", "QuartzName": ...}: a fresh copy.
    virtual QVariantMap transitionRenderInfoDic() const = 0;
    virtual bool isTransitionUsed() const = 0;
    // Seconds; 0 when the transition is not used.
    virtual double transitionDuration() const = 0;
    virtual std::shared_ptr<SlideshowItem> oSlideshowItem() const = 0;
    virtual std::shared_ptr<SlideshowBGItem> oSlideshowBGItem() const = 0;
    // The slideshow item's dVideoStartRatio.
    virtual double slideshowVideoStartRatio() const = 0;
    // The slideshow item's dDuration / dStandardDuration (not checked: the controller
    // treats a value that is not a positive number as 1).
    virtual double slideshowMetaRatio() const = 0;
};
