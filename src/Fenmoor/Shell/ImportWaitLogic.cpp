#include "ImportWaitLogic.h"

#include <algorithm>
#include <utility>

namespace fm {

ImportWaitLogic::ImportWaitLogic(std::function<int()> underWay)
    : underWay_(std::move(underWay))
{ }

void ImportWaitLogic::whenPlaced(Step step, bool shown)
{
    if (!step) {
        return;
    }
    // Behind steps that already wait, even when the imports have just ended: the order
    // holds.
    if (waiting_.empty() && underWay_() <= 0) {
        step(true);
        return;
    }
    waiting_.push_back({std::move(step), shown});
}

void ImportWaitLogic::importEnded()
{
    // One step at a time, each taken off the list before it runs: a step may start
    // another import (the steps after it then wait for that one too) or ask to wait
    // itself (behind those still waiting).
    while (!waiting_.empty() && underWay_() <= 0) {
        Waiting next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        next.step(true);
    }
}

void ImportWaitLogic::cancel()
{
    std::vector<Waiting> cancelled;
    std::vector<Waiting> kept;
    for (Waiting& waiting : waiting_) {
        (waiting.shown ? cancelled : kept).push_back(std::move(waiting));
    }
    waiting_ = std::move(kept);
    for (Waiting& waiting : cancelled) {
        waiting.step(false);
    }
}

bool ImportWaitLogic::showsWindow() const
{
    return std::any_of(
        waiting_.cbegin(), waiting_.cend(), [](const Waiting& waiting) { return waiting.shown; });
}

} // namespace fm
