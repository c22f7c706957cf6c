#pragma once
// LMSegmentMovieFade: one linear volume ramp in movie time, over [fadeStart, fadeStop).
// Outside its span it is neutral (gain 1), so a fade-in does not hold the sound at 0
// before it begins.
//
// Threads: the four values are atomic; any thread. Ownership: shared.

#include "QuorvinMedia/core/lm_time.h"

#include <atomic>
#include <memory>

class LMSegmentMovieFade {
public:
    using Ptr = std::shared_ptr<LMSegmentMovieFade>;

    LMSegmentMovieFade() = default;
    LMSegmentMovieFade(fftime fadeStart, fftime fadeStop, double volumeStart, double volumeStop);
    static Ptr create(fftime fadeStart, fftime fadeStop, double volumeStart, double volumeStop)
    {
        return std::make_shared<LMSegmentMovieFade>(fadeStart, fadeStop, volumeStart, volumeStop);
    }

    fftime fadeStart() const { return fadeStart_.load(); }
    void setFadeStart(fftime t) { fadeStart_.store(t); }
    fftime fadeStop() const { return fadeStop_.load(); }
    void setFadeStop(fftime t) { fadeStop_.store(t); }
    double volumeStart() const { return volumeStart_.load(); }
    void setVolumeStart(double v) { volumeStart_.store(v); }
    double volumeStop() const { return volumeStop_.load(); }
    void setVolumeStop(double v) { volumeStop_.store(v); }

    // The gain at movie time t.
    float audioVolumeAtTime(fftime t) const;

private:
    std::atomic<fftime> fadeStart_ {0};
    std::atomic<fftime> fadeStop_ {0};
    std::atomic<double> volumeStart_ {1.0};
    std::atomic<double> volumeStop_ {1.0};
};
