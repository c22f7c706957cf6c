/*
 * Keeps the values the panel shows beside the item it edits, and writes each accepted change to
 * both. startEditting fills the shown values from the item, and endEditting drops the item but
 * leaves those values standing.
 */
#include "TransitionPanelLogic.h"

#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Edit/Panel/NumericFieldRules.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <algorithm>

namespace panel = fm::panel;

void TransitionPanelLogic::setDurationRange(double minimum, double maximum)
{
    min_ = minimum;
    // std::clamp needs low <= high, so a reversed range such as (5, 2) becomes 5 to 5.
    max_ = std::max(minimum, maximum);
}

void TransitionPanelLogic::startEditting(const std::shared_ptr<TransitionItem>& item)
{
    item_ = item;
    if (!item_) {
        return;
    }
    // Opening the panel doesn't write to the item. With the default range, an item of 0 s puts the
    // slider value at 0.1 while the text still gives the item's own 0.
    duration_ = std::clamp(item_->dDuration(), min_, max_);
    text_ = panel::secondsText(item_->dDuration());
    used_ = item_->bBeUsed();
}

void TransitionPanelLogic::endEditting()
{
    item_.reset();
}

void TransitionPanelLogic::durationChange(double seconds)
{
    if (!item_) {
        return;
    }
    duration_ = std::clamp(seconds, min_, max_);
    text_ = panel::secondsText(duration_);
    item_->setDDuration(duration_);
}

bool TransitionPanelLogic::durationTextDidEndEditing(const QString& text, const QString& saved)
{
    if (!item_) {
        return false;
    }
    // Refused text changes only text_; duration_ and the item keep their previous length.
    const bool allowed = panel::isSecondsTextAllowed(text);
    const panel::SecondsFieldEnd ended = panel::endSecondsField(text, {true, min_, max_}, saved);
    text_ = ended.text;
    if (allowed) {
        duration_ = std::clamp(ended.seconds, min_, max_);
        item_->setDDuration(duration_);
    }
    return allowed;
}

void TransitionPanelLogic::permissionChange(bool used)
{
    if (!item_) {
        return;
    }
    used_ = used;
    item_->setBBeUsed(used);
}

bool TransitionPanelLogic::applyToAll(
    Confirmation& ask, const void* panel, const Thumbnailer& thumbnailWithInformation)
{
    if (!item_) {
        return false;
    }
    // This copy keeps the item alive even if endEditting resets item_ while the question is open.
    const std::shared_ptr<TransitionItem> item = item_;
    return applyTransitionToAllConfirmed(*item, ask, panel, thumbnailWithInformation);
}

bool TransitionPanelLogic::applyDurationToAll(Confirmation& ask)
{
    if (!item_) {
        return false;
    }
    const std::shared_ptr<TransitionItem> item = item_;
    // Captured by value, so the action holds its own reference to the item.
    return confirmAndApply(ask, kAskApplyTransitionDurationToAll, [item] { item->applyDurationToAll(); });
}

bool TransitionPanelLogic::applyBeUsedToAll(Confirmation& ask)
{
    if (!item_) {
        return false;
    }
    const std::shared_ptr<TransitionItem> item = item_;
    return confirmAndApply(ask, kAskApplyTransitionPermissionToAll, [item] { item->applyBeUsedToAll(); });
}
