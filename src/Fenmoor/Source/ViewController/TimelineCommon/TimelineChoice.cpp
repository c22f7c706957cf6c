/*
 * Keeps one selection by notification: a plain choice sets its flag, posts so that earlier items
 * deselect, then observes until another item's post ends it. A multiple choice skips the post, so
 * its items stay chosen together until the next plain choice.
 */
#include "TimelineChoice.h"

void TimelineChoice::postChange()
{
    fm::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange, nullptr);
}

void TimelineChoice::observe(std::function<void()> onDeselect)
{
    token_ = fm::NotificationCenter::defaultCenter().addObserver(kChooseTimeLineItemViewDidChange, nullptr,
        [this, onDeselect = std::move(onDeselect)](const fm::Notification&) {
            // Copy first: stopping ends the observer that holds this handler.
            const std::function<void()> deselect = onDeselect;
            token_.reset();
            if (deselect) {
                deselect();
            }
        });
}

void TimelineChoosable::setIsChoose_(bool chosen)
{
    chosen_ = chosen;
    chooseStateDidChange();
}

void TimelineChoosable::chooseTheItem()
{
    if (chosen_) {
        return;
    }
    // Set before the post, so a handler that calls chooseTheItem on this item again returns at
    // once.
    setIsChoose_(true);
    TimelineChoice::postChange();
    choice_.observe([this] { chooseDidChange(); });
    reportChoice(true);
}

void TimelineChoosable::chooseDidChange()
{
    // Already stopped when the post led here; a direct call needs it.
    choice_.stopObserving();
    setIsChoose_(false);
    reportChoice(false);
}

void TimelineChoosable::onlyChooseTheItem(bool chosen)
{
    if (chosen == chosen_) {
        return;
    }
    setIsChoose_(chosen);
    if (chosen) {
        choice_.observe([this] { chooseDidChange(); });
    } else {
        choice_.stopObserving();
    }
}
