#pragma once
// DVDTitleRoad: a DVD title's menu slot pictures taken from the title's own frames as
// the export draws them, so that the menu pages can be made while the title converts
// instead of decoding the written title afterwards.
//
// The export hands every frame it gives the title's converter (already at the disc's
// picture) to take(); the road keeps only the frames some menu frame will show, scaled at
// once to the size of each slot that shows them, and lets each go when the last menu
// frame that needs it has taken it. A menu page shorter than the title needs its first
// seconds; a page longer than the title loops over it, and keeps the whole title at
// slot size. Nothing of a frame beyond that is held.
//
// Times are the converter's: frame k of the title and of a menu is asked for at
// k x frameTime / framerate seconds (in whole microseconds, to the nearest). The menu at time
// t shows the title's frame at t modulo the title's length, the last one started at or
// before it, as the slot of a decoded title does.
//
// Threads: take() from the drawing threads, several at once; pictureAt() from the menu
// pages' slot threads, which wait there for the frame; close() from any thread. The
// fields below the mutex are guarded by it. Ownership: shared by the export's frame tap
// and the title.

#include "QuorvinMedia/core/lm_time.h"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

class DVDTitleRoad {
public:
    struct Timing {
        fftime length = 0; // the title's length (the converter's trimDuration)
        int64_t framerate = 0; // frames of frameTime each per second, as the output format
        int64_t frameTime = 0;
    };
    // A slot that shows the title on a page of that length, at that size in pixels.
    struct Slot {
        fftime menuLength = 0;
        QSize pixels;
    };

    DVDTitleRoad(const Timing& timing, const std::vector<Slot>& shownIn);

    // The title's frame asked for at t, as the converter gets it. Kept at each slot size
    // that a menu frame will show it at; ignored otherwise. Any thread.
    void take(fftime t, const QImage& frame);
    // The picture a slot of `pixels` shows at menu time t: waits until the title's frame
    // has come. Null when nothing needs that picture or the road was closed first.
    QImage pictureAt(fftime menuTime, const QSize& pixels);
    // No more frames come (the title ended, failed or was cancelled): waiters wake.
    void close();
    bool isClosed() const;
    // Waits until the first frame has come or the road is closed; true for a frame.
    bool waitForFirstFrame();

    // The title time whose frame the menu shows at menu time t.
    fftime titleTimeAt(fftime menuTime) const;
    // The bytes of the pictures kept now, and the most kept at once (for tests).
    std::size_t keptBytes() const;
    std::size_t mostKeptBytes() const;
    // Pictures still to be taken by the menu.
    std::size_t pending() const;

private:
    using Key = std::tuple<int64_t, int, int>; // frame index, width, height
    int64_t indexAtOrBefore(fftime t) const;
    fftime timeOfIndex(int64_t k) const;

    const Timing timing_;
    const fftime loop_; // the title's length as it loops, at least 1 s
    const int64_t frames_; // the title's frames

    mutable std::mutex mutex_; // guards every field below
    std::condition_variable changed_;
    std::map<Key, int> uses_; // menu frames still to show each picture
    std::map<Key, QImage> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t mostKeptBytes_ = 0;
    bool firstCame_ = false;
    bool closed_ = false;
};
