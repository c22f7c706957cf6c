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
//
// TimelineChoosable is the chosen state of a timeline item built on it: the plain choice
// (chooseTheItem), the one the notification ends (chooseDidChange) and the choice without
// a post of a multiple choice (onlyChooseTheItem). An item says what its flag changing
// means on screen (chooseStateDidChange) and whom it tells (reportChoice).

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

class TimelineChoosable {
public:
    virtual ~TimelineChoosable() = default;

    bool isChoose_() const { return chosen_; }
    // Sets the flag alone (no post, no report) and shows it.
    void setIsChoose_(bool chosen);
    // Nothing when chosen already; else chosen, the post, then observing; reported.
    void chooseTheItem();
    // Another item was chosen: no longer observing, not chosen; reported.
    void chooseDidChange();
    // Part of a multiple choice: the flag and observing follow `chosen`; nothing posted or
    // reported.
    void onlyChooseTheItem(bool chosen);
    void removeChooseNotification() { choice_.stopObserving(); }

protected:
    // The flag changed: draw it (and mirror it where the item shows it elsewhere).
    virtual void chooseStateDidChange() { }
    // A plain choice began (true) or the notification ended it (false).
    virtual void reportChoice(bool /*chosen*/) { }

private:
    bool chosen_ = false;
    TimelineChoice choice_;
};
