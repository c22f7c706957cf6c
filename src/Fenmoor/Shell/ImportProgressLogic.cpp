/*
 * Item ends, fractions of an item and timer ticks all become one value from addedNum_ over
 * allNum_, which startProgress resets for each run.
 */
#include "ImportProgressLogic.h"

#include <algorithm>

namespace fm {

bool ImportProgressLogic::startProgress(int count)
{
    isStartProgress_ = true;
    value_ = kStartValue;
    addedNum_ = 0;
    allNum_ = count;
    open_ = count < 0;
    if (count == 0) {
        value_ = 1.0;
        return false;
    }
    if (count < 0) {
        allNum_ = kOpenSteps;
        return true;
    }
    return false;
}

void ImportProgressLogic::finishOneItemAdd()
{
    ++addedNum_;
    value_ = allNum_ > 0 ? std::min(1.0, static_cast<double>(addedNum_) / allNum_) : 1.0;
}

void ImportProgressLogic::itemProgress(double fraction)
{
    // The negated comparison turns away NaN as well as negatives.
    if (!isStartProgress_ || open_ || allNum_ <= 0 || !(fraction >= 0.0)) {
        return;
    }
    // With 1 of 4 items done and the next half read, 1.5 / 4 gives 0.375.
    const double within = (addedNum_ + std::min(fraction, 1.0)) / allNum_;
    value_ = std::max(value_, std::min(1.0, within));
}

void ImportProgressLogic::timerProgress()
{
    // Of 100 steps, the last is taken at 97 and leaves 98.
    if (addedNum_ <= allNum_ - 3) {
        finishOneItemAdd();
    }
}

} // namespace fm
