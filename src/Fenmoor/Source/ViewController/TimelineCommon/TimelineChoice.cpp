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
