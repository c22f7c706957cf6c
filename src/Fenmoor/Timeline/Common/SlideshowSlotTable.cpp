/*
 * Maps theme time to photo slots by adding up slot lengths, and works out when a slot's video
 * plays and where the theme's animation stands meanwhile. The lookups build on walk, and
 * videoInfoAtTime supplies the window that realRenderTimeAtTime needs for the same time.
 */
#include "Fenmoor/Timeline/Common/SlideshowSlotTable.h"

#include <cmath>

namespace {

double length(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

} // namespace

SlideshowSlotTable::SlideshowSlotTable(double slotDuration, double firstRatio, double lastRatio,
    double videoStartRatio, std::vector<double> videoLengths)
    : slotDuration_(length(slotDuration))
    , firstRatio_(length(firstRatio))
    , lastRatio_(length(lastRatio))
    , videoStartRatio_(length(videoStartRatio))
    , videoLengths_(std::move(videoLengths))
{
    for (double& v : videoLengths_) {
        v = length(v);
    }
}

double SlideshowSlotTable::videoLength(int index) const
{
    return index >= 0 && index < count() ? videoLengths_[static_cast<std::size_t>(index)] : 0.0;
}

double SlideshowSlotTable::renderDurationOfIndex(int index) const
{
    if (index < 0 || index >= count()) {
        return 0.0;
    }
    // A one-photo block is all first slot.
    double factor = 1.0;
    if (index == 0) {
        factor = firstRatio_;
    } else if (index == count() - 1) {
        factor = lastRatio_;
    }
    // With d 4, factors 1.5 and 0.5 and a 3 s video in the middle of three slots, the lengths are
    // 6, 4 + 3 = 7 and 2, so the slots start at 0, 6 and 13.
    return factor * slotDuration_ + videoLength(index);
}

double SlideshowSlotTable::startOfIndex(int index) const
{
    double start = 0.0;
    for (int i = 0; i < index && i < count(); ++i) {
        start += renderDurationOfIndex(i);
    }
    return start;
}

double SlideshowSlotTable::videoLengthBeforeIndex(int index) const
{
    double sum = 0.0;
    for (int i = 0; i < index && i < count(); ++i) {
        sum += videoLength(i);
    }
    return sum;
}

int SlideshowSlotTable::walk(double seconds) const
{
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    double start = 0.0;
    for (int i = 0; i < count(); ++i) {
        const double end = start + renderDurationOfIndex(i);
        // The end is exclusive, so a boundary belongs to the next slot and a slot of length 0 is
        // passed over.
        if (seconds >= start && seconds < end) {
            return i;
        }
        start = end;
    }
    // The exact end still belongs to the last slot; anything later gives -1, which the two callers
    // resolve differently.
    if (count() > 0 && seconds == start) {
        return count() - 1;
    }
    return -1;
}

int SlideshowSlotTable::indexForTime(double seconds) const
{
    const int index = walk(seconds);
    return index >= 0 ? index : (count() > 0 ? count() - 1 : 0);
}

int SlideshowSlotTable::videoIndexForTime(double seconds) const
{
    const int index = walk(seconds);
    return index >= 0 ? index : count();
}

SlideshowSlotTable::VideoWindow SlideshowSlotTable::videoInfoAtTime(double seconds) const
{
    VideoWindow window;
    if (count() == 0) {
        return window;
    }
    const int index = indexForTime(seconds);
    window.dVideoStartTime = startOfIndex(index);
    if (index > 0) {
        // In the example above, a video-start ratio of 0.25 puts the window at 6 + 1 = 7 to 10.
        window.dVideoStartTime += (index == count() - 1 ? lastRatio_ : videoStartRatio_) * slotDuration_;
    }
    window.dVideoEndTime = window.dVideoStartTime + videoLength(index);
    window.bIsDisplayingVideo
        = videoLength(index) > 0 && window.dVideoStartTime < seconds && seconds < window.dVideoEndTime;
    return window;
}

double SlideshowSlotTable::realRenderTimeAtTime(double seconds, const VideoWindow& window) const
{
    const int index = indexForTime(seconds);
    const double before = videoLengthBeforeIndex(index);
    // Continuing the example, time 8 stays at 7, and time 12 gives 12 - 3 = 9, so the theme
    // resumes where it stopped.
    if (window.bIsDisplayingVideo) {
        return window.dVideoStartTime - before;
    }
    if (seconds <= window.dVideoStartTime) {
        return seconds - before;
    }
    if (seconds >= window.dVideoEndTime) {
        return seconds - before - videoLength(index);
    }
    // NaN fails both comparisons and ends here.
    return 0.0;
}
