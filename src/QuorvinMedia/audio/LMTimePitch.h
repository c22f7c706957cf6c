#pragma once
// LMTimePitch: changes the playback speed of interleaved float stereo 44100 Hz audio
// without changing its pitch, with a chain of libavfilter `atempo` filters. Each unit
// rate is split into factors within atempo's range (0.5 to 100), so any positive rate
// works. A rate of exactly 1 passes samples through untouched, with no filter built.
//
// Threads: not thread-safe; one thread at a time (the output graph calls it with its
// writer lock held, never on the audio thread: filtering allocates).
// Ownership: owns its filter graph.
// Failure: a graph that cannot be built is logged, and the samples then pass unchanged.

#include "QuorvinMedia/core/ff_ptr.h"

#include <cstdint>
#include <vector>

class LMTimePitch {
public:
    LMTimePitch() = default;
    ~LMTimePitch();
    LMTimePitch(const LMTimePitch&) = delete;
    LMTimePitch& operator=(const LMTimePitch&) = delete;

    // The atempo factors that make up `rate` (each within 0.5 .. 100; empty for 1).
    static std::vector<double> tempoFactors(double rate);

    // Sets the speed as the product of the unit rates; a change rebuilds the filters and
    // drops the samples they still held.
    void setRates(const std::vector<double>& unitRates);
    double rate() const { return rate_; }
    bool isPassThrough() const { return factors_.empty(); }

    // Feeds `frames` frames and appends every frame that comes out to `out`.
    void process(const float* in, int frames, std::vector<float>& out);
    // Drops the samples held inside the filters.
    void reset();
    // Input frames fed whose output has not come out yet (the filters' latency).
    int64_t heldInputFrames() const;

private:
    bool build();

    double rate_ = 1.0;
    std::vector<double> factors_;
    ff::FilterGraph graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr; // owned by graph_
    int64_t fedFrames_ = 0;
    int64_t producedFrames_ = 0;
};
