#include "platform/composition/SlotTimeline.h"

#include <algorithm>

namespace fm::composition {

SlotTimeline::SlotTimeline(const SlotTiming& timing, int count)
    : timing_(timing)
    , count_(std::max(0, count))
{ }

double SlotTimeline::start(int slot) const
{
    if (slot <= 0) {
        return 0.0;
    }
    // Slots between the first and the one asked for are all of the plain duration.
    return timing_.first * timing_.duration + (slot - 1) * timing_.duration;
}

double SlotTimeline::end(int slot) const
{
    double length = timing_.duration;
    if (slot == 0) {
        length *= timing_.first;
    } else if (slot == count_ - 1) {
        length *= timing_.last;
    }
    return start(slot) + length;
}

bool SlotTimeline::isVisible(int slot, double time) const
{
    if (slot < 0 || slot >= count_) {
        return false;
    }
    const bool started = slot == 0 || time >= start(slot) - timing_.enter;
    const bool ended = slot != count_ - 1 && time >= end(slot) + timing_.exit;
    return started && !ended;
}

std::vector<int> SlotTimeline::visibleSlots(double time) const
{
    // Windows follow each other, so the visible slots are one run: find its first slot
    // by bisection (a block may hold thousands of photos), then walk while they start.
    int lo = 0;
    int hi = count_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const bool ended = mid != count_ - 1 && time >= end(mid) + timing_.exit;
        (ended ? lo : hi) = ended ? mid + 1 : mid;
    }
    std::vector<int> visible;
    for (int i = lo; i < count_ && (i == 0 || time >= start(i) - timing_.enter); ++i) {
        if (isVisible(i, time)) {
            visible.push_back(i);
        }
    }
    return visible;
}

} // namespace fm::composition
