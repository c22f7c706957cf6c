/*
 * Maps a motion's name to a position in the pop-up's titles and holds its timing while it is
 * edited. Starting reads both from the motion; ending and previewing write back the timing alone,
 * since a new type leaves through choose.
 */
#include "TextMotionPanelLogic.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/CustomKenBurns.h"

TextMotionPanelLogic::TextMotionPanelLogic()
    : titles_ {kTextMotionUpToDown, kTextMotionDownToUp}
{ }

void TextMotionPanelLogic::switchTo(const QString& name)
{
    if (name == kTextMotionUpToDown) {
        index_ = 0;
    } else if (name == kTextMotionDownToUp) {
        index_ = 1;
    } else {
        // Any name but the two fixed ones counts as custom. The title is added once, behind those
        // two, which is why its position is 2.
        if (!titles_.contains(kMotionCustomName)) {
            titles_ << kMotionCustomName;
        }
        index_ = 2;
    }
}

void TextMotionPanelLogic::startEditting(const std::shared_ptr<PhotoLineItem>& card)
{
    card_ = card;
    motion_ = card ? card->oMotionItem() : nullptr;
    if (!motion_) {
        return;
    }
    switchTo(motion_->strMotionName());
    timing_.load(*motion_);
}

void TextMotionPanelLogic::endEditting()
{
    if (motion_) {
        timing_.writeInto(*motion_);
    }
    motion_.reset();
}

void TextMotionPanelLogic::becomeCustomMotion()
{
    if (motion_) {
        switchTo(kMotionCustomName);
    }
}

void TextMotionPanelLogic::previewMotionInMotionCrop()
{
    if (motion_) {
        timing_.writeInto(*motion_);
    }
}

std::optional<QString> TextMotionPanelLogic::choose(int index)
{
    if (!motion_ || index < 0 || index >= titles_.size() || index == index_) {
        return std::nullopt;
    }
    index_ = index;
    const QString title = titles_.at(index);
    // Leaving the custom motion takes its title out of the list, so it cannot be picked again.
    if (index != 2) {
        titles_.removeAll(kMotionCustomName);
    }
    return title;
}
