/*
 * Adapts the effects made by LMEffectAudioUnit to the movie's audio hook: the factory builds an
 * effect from the info, and a wrapper owns it and passes sample blocks straight through.
 */
#include "QuorvinMedia/movie/LMMovieEffectAudioUnits.h"

#include "QuorvinMedia/audio/LMEffectAudioUnit.h"

namespace {

class EffectAudioUnitHook : public LMMovieAudioEffect {
public:
    explicit EffectAudioUnitHook(std::unique_ptr<LMEffectAudio> effect)
        : effect_(std::move(effect))
    { }
    void processAudioChannelSamples(const float* input, int frames, float* output) override
    {
        effect_->processAudioChannelSamples(input, frames, output);
    }

private:
    std::unique_ptr<LMEffectAudio> effect_;
};

} // namespace

LMMovieAudioEffectFactory lmEffectAudioUnitFactory()
{
    return [](const QVariantMap& info) -> std::unique_ptr<LMMovieAudioEffect> {
        std::unique_ptr<LMEffectAudio> effect = LMEffectAudioUnit::effectAudioWithInfo(info);
        // Null is returned unwrapped, because the wrapper calls its effect without checking.
        if (!effect) {
            return nullptr;
        }
        return std::make_unique<EffectAudioUnitHook>(std::move(effect));
    };
}
