#pragma once
// CountedDebounce: a run of triggers acts once, when the last one's quiet time has
// passed. Every trigger starts a one-shot timer carrying its value and counts it; a
// timer that fires counts down, and only the last pending one acts, with its own value.
// Qt timers also fire inside drags, menus and modal dialogs (nested event loops).
//
// Threads: the thread that owns it (the GUI thread). Ownership: the action is called
// only while the debounce lives (its timers are its children).

#include <QObject>

#include <functional>

namespace fm {

class CountedDebounce {
public:
    CountedDebounce(int quietMs, std::function<void(int)> action)
        : quietMs_(quietMs)
        , action_(std::move(action))
    { }

    void trigger(int value = 0);
    // Timers started and not yet fired.
    int pending() const { return pending_; }
    int quietMs() const { return quietMs_; }

private:
    int quietMs_;
    std::function<void(int)> action_;
    int pending_ = 0;
    QObject context_;
};

} // namespace fm
