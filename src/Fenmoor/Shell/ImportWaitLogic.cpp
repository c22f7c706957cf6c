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
    if (waiting_.empty() || underWay_() > 0) {
        return;
    }
    // A step may wait again (another import started meanwhile): the list is taken first.
    std::vector<Waiting> ready = std::move(waiting_);
    waiting_.clear();
    for (Waiting& waiting : ready) {
        waiting.step(true);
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
