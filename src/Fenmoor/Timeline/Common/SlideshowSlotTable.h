#pragma once
// SlideshowSlotTable: how the photo slots of a slideshow-template block share the
// theme clock (the block's time after its transition), with the videos inside the block
// played in place while the theme stands still.
//
// Slot i lasts f x d plus the length of its video (0 for a photo), with d the slot
// duration and f the first factor for slot 0, the last factor for the last slot of two
// or more, 1 otherwise. A video starts inside its slot: at the slot's start for slot 0,
// after the last factor's share for the last slot, after the video-start share of d
// otherwise. While it plays the theme's animation time stays at the video's start, so
// the theme sees each slot as f x d long.
//
// A value; any thread. Durations, factors and lengths that are not finite non-negative
// numbers count as 0, so every walk ends and no time is NaN.

#include <vector>

class SlideshowSlotTable {
public:
    struct VideoWindow {
        double dVideoStartTime = 0.0;
        double dVideoEndTime = 0.0;
        bool bIsDisplayingVideo = false;
    };

    SlideshowSlotTable(double slotDuration, double firstRatio, double lastRatio, double videoStartRatio,
        std::vector<double> videoLengths);

    int count() const { return static_cast<int>(videoLengths_.size()); }
    double videoLength(int index) const;

    // renderDurationOfIndex: the length of slot i on the theme clock.
    double renderDurationOfIndex(int index) const;
    // Where slot i begins, and the videos that play before it.
    double startOfIndex(int index) const;
    double videoLengthBeforeIndex(int index) const;
    double totalDuration() const { return startOfIndex(count()); }

    // indexForTime: the slot showing at theme time t: the last slot at its very end and
    // after it, 0 before the start (and for NaN). 0 for an empty block.
    int indexForTime(double seconds) const;
    // videoIndexForTime: the same, except that past the end it is count().
    int videoIndexForTime(double seconds) const;

    // updateVideoInfoAtTime: the video window of the slot showing at t, and whether its
    // video is playing (strictly inside the window, and it has a length).
    VideoWindow videoInfoAtTime(double seconds) const;
    // realRenderTimeAtTime: the theme's animation time at t, given the window found for t.
    double realRenderTimeAtTime(double seconds, const VideoWindow& window) const;
    double realRenderTimeAtTime(double seconds) const
    {
        return realRenderTimeAtTime(seconds, videoInfoAtTime(seconds));
    }

private:
    // The slot index at t, or -1 past the end.
    int walk(double seconds) const;

    double slotDuration_;
    double firstRatio_;
    double lastRatio_;
    double videoStartRatio_;
    std::vector<double> videoLengths_;
};
