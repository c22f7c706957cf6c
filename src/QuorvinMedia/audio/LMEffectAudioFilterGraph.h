#pragma once
// LMEffectAudioFilterGraph: one channel of 44100 Hz float samples run offline through a
// chain of libavfilter filters (abuffer → the chain → abuffersink), slice by slice.
//
// Every call hands back exactly as many samples as it was given. A filter that keeps
// samples back (a look-ahead) yields fewer at first; the missing ones come out as
// silence at the front, so the stream is the filter's output delayed by what it held,
// and later surplus waits for the next call. The graph runs on the calling thread
// (no worker threads of its own). Samples travel as planar float (one plane for one
// channel is the same memory as packed), the form libavfilter's biquad filters take,
// so no conversion is put between the filters.
//
// Threads: one thread at a time. Ownership: owns the graph and its buffers.
// Failure: create() gives null and the FFmpeg error when the chain cannot be built;
// process() returns the FFmpeg error of a failed feed and leaves the output untouched.

#include "QuorvinMedia/core/ff_ptr.h"

#include <QString>

#include <memory>
#include <vector>

class LMEffectAudioFilterGraph {
public:
    static constexpr int kSampleRate = 44100;

    // A graph of the filter chain "f1=...,f2=..." (libavfilter's description syntax).
    static std::unique_ptr<LMEffectAudioFilterGraph> create(const QString& filters, int* error = nullptr);
    ~LMEffectAudioFilterGraph();
    LMEffectAudioFilterGraph(const LMEffectAudioFilterGraph&) = delete;
    LMEffectAudioFilterGraph& operator=(const LMEffectAudioFilterGraph&) = delete;

    // n samples in, n samples out; 0, or the FFmpeg error of a failed feed.
    int process(const float* input, float* output, int n);

private:
    LMEffectAudioFilterGraph() = default;
    void take(float* output, int n);

    ff::FilterGraph graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr; // owned by graph_
    ff::Frame input_;
    ff::Frame result_;
    int64_t pts_ = 0;
    std::vector<float> pending_; // filtered samples not handed out yet, from pendingStart_
    size_t pendingStart_ = 0;
};
