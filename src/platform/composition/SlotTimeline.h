#pragma once
// SlotTimeline: the windows of a slideshow theme's photo slots for a given number of
// photos, the one computation that both the theme (which slots it draws) and its index
// composition (the "Indexs" it publishes) use, so the two can never disagree.
//
// With duration d, slot 0 lasts first x d, the last slot (of two or more) last x d, the
// others d; windows follow each other from time 0. Slot i is visible from enter seconds
// before its window opens to exit seconds after it closes; slot 0 from any time before,
// the last slot at any time after.
//
// A value type; any thread.

#include "platform/composition/CompositionModel.h"

#include <vector>

namespace fm::composition {

class SlotTimeline {
public:
    SlotTimeline(const SlotTiming& timing, int count);

    int count() const { return count_; }
    double start(int slot) const;
    double end(int slot) const;
    double totalDuration() const { return count_ > 0 ? end(count_ - 1) : 0.0; }
    const SlotTiming& timing() const { return timing_; }

    bool isVisible(int slot, double time) const;
    // In increasing order.
    std::vector<int> visibleSlots(double time) const;

private:
    SlotTiming timing_;
    int count_;
};

} // namespace fm::composition
