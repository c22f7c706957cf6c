/*
 * Works as a ledger of pictures between the threads that draw the title and those that draw its
 * menus. The constructor counts, by frame index and slot size, how many menu frames will ask for a
 * picture; take() makes the counted pictures, and pictureAt() waits for one, spends a use and
 * drops the picture with its last use. Both sides reduce times to the same frame indexes, so a
 * count and a request meet on equal keys. One condition variable serves new pictures, the first
 * frame and closing. close() has to come at the end, or a request for a frame that never came
 * would wait on.
 */
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"

#include <algorithm>
#include <set>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kMicroseconds = 1000000;

std::size_t bytesOf(const QImage& picture)
{
    return static_cast<std::size_t>(std::max<qsizetype>(picture.sizeInBytes(), 0));
}

} // namespace

// The initialisers depend on the order of the fields: indexAtOrBefore reads timing_, so timing_
// must be declared before frames_. A frame starting exactly at the end is not counted: at 25
// frames a second, a length of 2000000 gives index 49 for 1999999, so 50 frames.
DVDTitleRoad::DVDTitleRoad(const Timing& timing, const std::vector<Slot>& shownIn)
    : timing_(timing)
    , loop_(std::max<fftime>(timing.length, lm_default_time_base()))
    , frames_(timing.framerate > 0 && timing.frameTime > 0 && timing.length > 0
              ? indexAtOrBefore(timing.length - 1) + 1
              : 0)
{
    if (frames_ <= 0) {
        return;
    }
    // Every menu frame of every slot, as its converter will ask for them.
    for (const Slot& slot : shownIn) {
        if (slot.pixels.isEmpty()) {
            continue;
        }
        for (int64_t j = 0;; ++j) {
            const fftime t = timeOfIndex(j);
            if (t >= slot.menuLength) {
                break;
            }
            // A title shorter than the loop holds its last frame for the rest. With 0.5 s at 25
            // frames a second there are 13 frames, so menu time 0.8 s gives index 20, cut to 12.
            const int64_t k = std::min(indexAtOrBefore(t % loop_), frames_ - 1);
            // Slots of equal size share a key, and their uses add up.
            ++uses_[Key {k, slot.pixels.width(), slot.pixels.height()}];
        }
    }
}

fftime DVDTitleRoad::timeOfIndex(int64_t k) const
{
    return av_rescale(k * timing_.frameTime, kMicroseconds, timing_.framerate);
}

int64_t DVDTitleRoad::indexAtOrBefore(fftime t) const
{
    // The largest k whose time, k x frameTime x 1e6 / framerate to the nearest, is at most t.
    const int64_t step = timing_.frameTime * kMicroseconds;
    // A first estimate that the loops below correct. The 1 allows for times rounded down: with
    // 30000 and 1001, frame 2 is at 66733, where plain division would give 1. It can also
    // overshoot: 33366 gives 1, but frame 1 starts at 33367, so k goes back to 0. Callers check
    // frames_ first, which keeps the divisor above zero.
    int64_t k = (t + 1) * timing_.framerate / step;
    while (k > 0 && timeOfIndex(k) > t) {
        --k;
    }
    while (timeOfIndex(k + 1) <= t) {
        ++k;
    }
    return k;
}

fftime DVDTitleRoad::titleTimeAt(fftime menuTime) const
{
    if (frames_ <= 0) {
        return 0;
    }
    return timeOfIndex(std::min(indexAtOrBefore(std::max<fftime>(menuTime, 0) % loop_), frames_ - 1));
}

void DVDTitleRoad::take(fftime t, const QImage& frame)
{
    if (frames_ <= 0 || frame.isNull() || t < 0) {
        return;
    }
    const int64_t k = indexAtOrBefore(t);
    if (timeOfIndex(k) != t) {
        return; // not a frame time of the title
    }
    std::set<std::pair<int, int>> sizes;
    {
        std::lock_guard lock(mutex_);
        // Keys sort by frame index first, so the sizes wanted of frame k lie together, starting at
        // the lowest possible size.
        for (auto it = uses_.lower_bound(Key {k, 0, 0}); it != uses_.end() && std::get<0>(it->first) == k;
             ++it) {
            if (!kept_.count(it->first)) {
                sizes.insert({std::get<1>(it->first), std::get<2>(it->first)});
            }
        }
        if (!firstCame_) {
            firstCame_ = true;
            changed_.notify_all();
        }
    }
    if (sizes.empty()) {
        return;
    }
    // Scaled here, on the drawing thread, outside the lock: the slot threads take small
    // pictures only.
    std::vector<std::pair<Key, QImage>> made;
    for (const auto& [w, h] : sizes) {
        made.emplace_back(Key {k, w, h},
            frame.scaled(QSize(w, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    std::lock_guard lock(mutex_);
    for (auto& [key, picture] : made) {
        // The lock was released while scaling, so look again: another thread may have stored the
        // same frame, or its uses may already be spent. Storing it then would count its bytes
        // twice or keep a picture that nobody fetches.
        if (closed_ || !uses_.count(key) || kept_.count(key)) {
            continue;
        }
        keptBytes_ += bytesOf(picture);
        kept_.emplace(key, std::move(picture));
    }
    mostKeptBytes_ = std::max(mostKeptBytes_, keptBytes_);
    changed_.notify_all();
}

QImage DVDTitleRoad::pictureAt(fftime menuTime, const QSize& pixels)
{
    if (frames_ <= 0 || pixels.isEmpty()) {
        return {};
    }
    // Must match the constructor's reckoning, or the key would not be among the counted ones.
    const int64_t k = std::min(indexAtOrBefore(std::max<fftime>(menuTime, 0) % loop_), frames_ - 1);
    const Key key {k, pixels.width(), pixels.height()};
    std::unique_lock lock(mutex_);
    if (!uses_.count(key)) {
        return {};
    }
    // Closing does not discard what is kept: a picture already here is still handed out
    // afterwards, and only a missing one gives null.
    changed_.wait(lock, [&] { return closed_ || kept_.count(key) > 0; });
    const auto found = kept_.find(key);
    if (found == kept_.end()) {
        return {};
    }
    QImage picture = found->second;
    auto use = uses_.find(key);
    // A use and its picture go together, so a kept picture has at least one use left.
    if (--use->second <= 0) {
        uses_.erase(use);
        keptBytes_ -= std::min(keptBytes_, bytesOf(found->second));
        kept_.erase(found);
    }
    return picture;
}

void DVDTitleRoad::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool DVDTitleRoad::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

bool DVDTitleRoad::waitForFirstFrame()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return firstCame_ || closed_; });
    return firstCame_;
}

std::size_t DVDTitleRoad::keptBytes() const
{
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::size_t DVDTitleRoad::mostKeptBytes() const
{
    std::lock_guard lock(mutex_);
    return mostKeptBytes_;
}

std::size_t DVDTitleRoad::pending() const
{
    std::lock_guard lock(mutex_);
    // Counts distinct pictures, not menu frames: one with five uses left counts once.
    return uses_.size();
}
