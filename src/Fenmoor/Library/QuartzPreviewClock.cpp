#include "Fenmoor/Library/QuartzPreviewClock.h"

namespace fm::library {

QuartzPreviewClock::QuartzPreviewClock()
    : bCanRender_(std::make_shared<std::atomic<bool>>(true))
{ }

std::optional<double> QuartzPreviewClock::tick()
{
    dCurrentTime += kPreviewTick * dTimeRatio;
    // Only past the loop's end: the last tick of a 3 s loop asks for (almost) 1.0.
    if (dCurrentTime > dBestDuration) {
        dCurrentTime = 0.0;
    }
    bool open = true;
    if (!bCanRender_->compare_exchange_strong(open, false)) {
        return std::nullopt;
    }
    return requestTime();
}

double QuartzPreviewClock::requestTime() const
{
    if (enumQuartzType == 0) {
        return dCurrentTime;
    }
    // A loop of no length would divide 0 by 0.
    return dBestDuration > 0.0 ? dCurrentTime / dBestDuration : 0.0;
}

} // namespace fm::library
