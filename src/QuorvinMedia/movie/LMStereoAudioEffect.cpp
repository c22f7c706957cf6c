/*
 * Builds a pair of one-channel effects from a factory and runs each over its own half of an
 * interleaved stereo buffer.
 */
#include "QuorvinMedia/movie/LMStereoAudioEffect.h"

std::unique_ptr<LMStereoAudioEffect> LMStereoAudioEffect::create(
    const LMMovieAudioEffectFactory& factory, const QVariantMap& info)
{
    if (!factory) {
        return nullptr;
    }
    auto effect = std::make_unique<LMStereoAudioEffect>();
    for (auto& channel : effect->channels_) {
        channel = factory(info);
        // One missing instance discards the whole effect, so process can use both without
        // checking.
        if (!channel) {
            return nullptr;
        }
    }
    return effect;
}

void LMStereoAudioEffect::process(float* interleaved, int frames)
{
    if (!interleaved || frames <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(frames);
    in_.resize(n);
    out_.resize(n);
    for (size_t c = 0; c < channels_.size(); ++c) {
        for (size_t i = 0; i < n; ++i) {
            // Channel c of frame i sits at 2 * i + c: the right sample of frame 3 is at index 7.
            in_[i] = interleaved[2 * i + c];
        }
        channels_[c]->processAudioChannelSamples(in_.data(), frames, out_.data());
        for (size_t i = 0; i < n; ++i) {
            interleaved[2 * i + c] = out_[i];
        }
    }
}
