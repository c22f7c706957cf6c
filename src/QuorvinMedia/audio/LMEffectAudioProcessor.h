#pragma once
// LMEffectAudioProcessor: the running instance of one catalogue effect on one channel
// of 44100 Hz float samples. It holds the effect's parameter values (the table defaults
// until set) and, once initialised, the stages made from them: a libavfilter chain
// translated from the parameters and, for the effects libavfilter cannot do, a kernel
// of our own after it (LMEffectAudioKernels.h). The translation, effect by effect:
//
//   Peak Limiter           alimiter: attack = lookahead (the effect's latency), release
//                          from Decay Time, level_in from Pre Gain, auto level off
//   Dynamics Processor     acompressor (the span from Threshold up to full scale is
//                          squeezed into Head Room: ratio = -Threshold / Head Room, 1..20),
//                          then volume by Master Gain; Expansion Ratio has no counterpart
//   Low Pass, High Pass    lowpass / highpass, Q = 0.7071 x 10^(Resonance / 20)
//   Band Pass              bandpass, the width in cents turned into Hz around the centre
//   High / Low Shelf       highshelf / lowshelf
//   Parametric EQ          equalizer with width_type q
//   N Band EQ              equalizer (width in octaves), then volume by Global Gain
//   AU Filter              low shelf or high-pass, three equalizer bands, high shelf or
//                          low-pass; neutral stages are left out
//   Multi Band Compressor  volume (Pre Gain), mcompand of four bands (each band's
//                          Threshold up to full scale squeezed into its Headroom, its EQ
//                          as the band's gain), volume (Post Gain)
//   Distortion             aecho (Delay, Decay x Delay Mix, the level kept), acrusher (Decimation,
//                          Rounding, Decimation Mix), then the shaper kernel
//   Matrix Reverb          the reverb kernel
//   Roger Beep             the roger-beep kernel
//   Net Send               nothing: samples pass unchanged
//
// Threads: one thread at a time. Ownership: owns its stages.
// Failure: initialize() returns the FFmpeg error of a chain that cannot be built;
// render() returns the error of a failed feed (output untouched).

#include "QuorvinMedia/audio/LMEffectAudioCatalogue.h"
#include "QuorvinMedia/audio/LMEffectAudioFilterGraph.h"
#include "QuorvinMedia/audio/LMEffectAudioKernels.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class LMEffectAudioProcessor {
public:
    explicit LMEffectAudioProcessor(const LMEffectTypeRow& type);
    ~LMEffectAudioProcessor();
    LMEffectAudioProcessor(const LMEffectAudioProcessor&) = delete;
    LMEffectAudioProcessor& operator=(const LMEffectAudioProcessor&) = delete;

    const LMEffectTypeRow& type() const { return type_; }

    // The value of a parameter of this effect; nullopt for an id it does not have.
    std::optional<float> parameter(uint32_t id) const;
    // False for an id the effect does not have. A change after initialisation takes
    // effect at the next render (the stages are made again).
    bool setParameter(uint32_t id, float value);

    // Makes the stages from the current values: 0, or an FFmpeg error.
    int initialize();
    void uninitialize();
    bool isInitialized() const { return initialized_; }
    // Seconds the effect delays its output (the limiter's look-ahead; 0 for the others).
    double latency() const;

    // n samples through the stages: 0, or an FFmpeg error.
    int render(const float* input, float* output, int n);

    // The libavfilter chain for the current values ("" when the effect has none).
    QString filterDescription() const;

private:
    float value(uint32_t id) const;
    std::unique_ptr<LMEffectAudioKernel> makeKernel() const;

    const LMEffectTypeRow& type_;
    std::vector<float> values_; // by the row's place in the table
    bool initialized_ = false;
    bool stale_ = false; // parameters changed since the stages were made
    std::unique_ptr<LMEffectAudioFilterGraph> graph_;
    std::unique_ptr<LMEffectAudioKernel> kernel_;
    std::vector<float> stage_; // the chain's output for the kernel; grown, never shrunk
};
