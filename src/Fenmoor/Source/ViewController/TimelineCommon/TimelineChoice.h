#pragma once
// TimelineChoice: the one selection across the whole timeline. An item that becomes
// chosen posts "ChooseTimeLineItemViewDidChange" (object nil) and only then starts
// observing it, so every item chosen before hears the post once and deselects itself,
// and the new item does not hear its own. An item observes exactly while it is chosen.
//
// Each timeline item (block, cell, clip) owns one TimelineChoice. Items of a multiple
// choice are marked chosen with observe() alone, without a post.
//
// Threads: GUI thread only (the notification is delivered on the posting thread).
// Destroying the choice stops observing.

#include "platform/foundation/NotificationCenter.h"

#include <QString>

#include <functional>

inline const QString kChooseTimeLineItemViewDidChange = QStringLiteral("ChooseTimeLineItemViewDidChange");

class TimelineChoice {
public:
    // Posts the notification: every observing item deselects itself.
    static void postChange();

    // Starts observing (again); `onDeselect` runs when another item posts. It runs once:
    // observing stops before it is called.
    void observe(std::function<void()> onDeselect);
    void stopObserving() { token_.reset(); }
    bool isObserving() const { return token_.isActive(); }

private:
    fm::ObserverToken token_;
};
