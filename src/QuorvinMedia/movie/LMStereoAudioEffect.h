#pragma once
// LMStereoAudioEffect: runs a one-channel audio effect over interleaved stereo: the
// samples are split by channel, each channel goes through its own effect instance (so
// the left channel's filter state never mixes into the right's), and the results are
// interleaved again.
//
// Threads: one thread at a time. Ownership: owns both instances and its scratch buffers.
// Failure: without two instances the samples pass unchanged.

#include "QuorvinMedia/movie/LMMovieAudioEffect.h"

#include <array>
#include <vector>

class LMStereoAudioEffect {
public:
    // Null when the factory gives no instance for either channel.
    static std::unique_ptr<LMStereoAudioEffect> create(
        const LMMovieAudioEffectFactory& factory, const QVariantMap& info);

    // In place on frames × 2 interleaved samples.
    void process(float* interleaved, int frames);

private:
    std::array<std::unique_ptr<LMMovieAudioEffect>, 2> channels_;
    std::vector<float> in_;
    std::vector<float> out_;
};
