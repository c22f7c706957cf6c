#pragma once
// LMMovieAudioEffect: the hook for an audio effect on a movie's mixed sound. One
// instance processes one channel of 32-bit float samples at 44100 Hz; the movie runs one
// instance per stereo channel (LMStereoAudioEffect). The audio effect units register a
// factory that makes instances from an info dictionary (LMFFMovie::setAudioEffectFactory).
//
// Threads: an instance is used by one thread at a time (the thread that reads the
// movie's audio).

#include <QVariantMap>
#include <functional>
#include <memory>

class LMMovieAudioEffect {
public:
    virtual ~LMMovieAudioEffect() = default;
    // Writes `frames` processed samples of one channel to `output`.
    virtual void processAudioChannelSamples(const float* input, int frames, float* output) = 0;
};

using LMMovieAudioEffectFactory = std::function<std::unique_ptr<LMMovieAudioEffect>(const QVariantMap& info)>;
