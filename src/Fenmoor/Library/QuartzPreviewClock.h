#pragma once
// QuartzPreviewClock: a template tile's preview clock. Every 1/30 s tick advances the
// clock by 1/30 s times the speed, starts again from 0 once it has passed the loop's
// length, and, when no frame of the tile is outstanding, closes the tile's gate and says
// which frame to ask for: slideshow themes (type 0) in seconds, every other type as a
// fraction of the loop (0 for a loop of no length, never NaN). While a frame is
// outstanding a tick only moves the clock: frames are dropped, never queued, so a slow
// template slows the preview's frame rate but never its clock.
//
// Threads: the clock belongs to the tile's thread (the GUI thread). The gate is shared
// with the work thread, which opens it when the frame is done, so it is an atomic held
// by a shared pointer that the frame's work can keep.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace fm::library {

// One preview tick: 1/30 s.
inline constexpr double kPreviewTick = 0.03333333333333333;

class QuartzPreviewClock {
public:
    QuartzPreviewClock();

    int32_t enumQuartzType = 0;
    double dBestDuration = 0.0; // seconds of one loop
    double dTimeRatio = 1.0; // preview seconds per wall-clock second
    double dCurrentTime = 0.0;

    // Back to the start of the loop (a new preview).
    void reset() { dCurrentTime = 0.0; }

    // One tick: the time to ask a frame for, or nothing while a frame is outstanding.
    std::optional<double> tick();

    // The time the delegate is asked for at the clock's current time.
    double requestTime() const;

    // The "no frame outstanding" flag (bCanRender): closed by tick() when it asks,
    // opened by whoever finishes the frame.
    const std::shared_ptr<std::atomic<bool>>& gate() const { return bCanRender_; }
    bool bCanRender() const { return bCanRender_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> bCanRender_;
};

} // namespace fm::library
