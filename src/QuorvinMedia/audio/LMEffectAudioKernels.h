#pragma once
// The effects that libavfilter has no counterpart for, as small sample loops of our own,
// one channel of 44100 Hz float at a time:
//   - LMMatrixReverbKernel: two banks (small and large room) of four damped comb filters
//     and two all-pass filters, after a pre-delay, mixed with the dry sound;
//   - LMRogerBeepKernel: a gate on the input level that plays a short beep each time it
//     closes (the end of a spoken phrase);
//   - LMDistortionShaperKernel: the polynomial shaper, ring modulator, soft clip and final
//     dry/wet mix of the distortion effect (its delay and decimation run in libavfilter
//     before it).
//
// Threads: one thread at a time. Failure: none; every output sample is finite for finite
// input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class LMEffectAudioKernel {
public:
    virtual ~LMEffectAudioKernel() = default;
    // `wet` is what the effect's filters made of the input (the input itself when it has
    // none), `dry` the untouched input; n samples of each into output.
    virtual void process(const float* wet, const float* dry, float* output, int n) = 0;
};

struct LMMatrixReverbSettings {
    double dryWetMix = 40; // %
    double smallLargeMix = 50; // %
    double smallSize = 0.06; // seconds
    double preDelay = 0.025; // seconds
    double largeDelay = 0.035; // seconds
    double smallDensity = 0.28;
    double largeDensity = 0.82;
    double largeDelayRange = 0.3;
    double smallBrightness = 0.96;
    double largeBrightness = 0.49;
    double smallDelayRange = 0.5;
};

class LMMatrixReverbKernel : public LMEffectAudioKernel {
public:
    explicit LMMatrixReverbKernel(const LMMatrixReverbSettings& s);
    void process(const float* wet, const float* dry, float* output, int n) override;

private:
    struct Comb {
        std::vector<float> line;
        std::size_t pos = 0;
        float feedback = 0;
        float damp = 0;
        float store = 0;
        float run(float x);
    };
    struct Allpass {
        std::vector<float> line;
        std::size_t pos = 0;
        float run(float x);
    };
    struct Bank {
        std::array<Comb, 4> combs;
        std::array<Allpass, 2> allpasses;
        float run(float x);
    };
    static void setUpBank(Bank& bank, double delay, double range, double density, double brightness);

    std::vector<float> preDelay_;
    std::size_t prePos_ = 0;
    Bank small_;
    Bank large_;
    float wetShare_ = 0;
    float largeShare_ = 0;
};

struct LMRogerBeepSettings {
    double inThresholdDb = -6;
    double inTimeMs = 1000;
    double outThresholdDb = -6;
    double outTimeMs = 1000;
    int sensitivity = 2; // 0 slow .. 2 fast level follower
    int rogerType = 0; // 0 one tone, 1 two tones, 2 three pips
    double rogerGainDb = -6;
};

class LMRogerBeepKernel : public LMEffectAudioKernel {
public:
    static constexpr int kBeepFrames = 6615; // 0.15 s

    explicit LMRogerBeepKernel(const LMRogerBeepSettings& s);
    void process(const float* wet, const float* dry, float* output, int n) override;

private:
    float beepSample(int index) const;

    LMRogerBeepSettings s_;
    float inThreshold_ = 0;
    float outThreshold_ = 0;
    int64_t inFrames_ = 0;
    int64_t outFrames_ = 0;
    float release_ = 0;
    float gain_ = 0;
    float level_ = 0;
    bool open_ = false;
    int64_t above_ = 0;
    int64_t below_ = 0;
    int beep_ = -1; // position in the beep being played, -1 when none
};

struct LMDistortionShaperSettings {
    double linearTerm = 1;
    double squaredTerm = 0;
    double cubicTerm = 0;
    double polynomialMix = 50; // %
    double ringFreq1 = 100; // Hz
    double ringFreq2 = 100; // Hz
    double ringBalance = 50; // %
    double ringMix = 0; // %
    double softClipGainDb = -6;
    double finalMix = 50; // %
};

class LMDistortionShaperKernel : public LMEffectAudioKernel {
public:
    explicit LMDistortionShaperKernel(const LMDistortionShaperSettings& s);
    void process(const float* wet, const float* dry, float* output, int n) override;

private:
    LMDistortionShaperSettings s_;
    double phase1_ = 0;
    double phase2_ = 0;
    double clip_ = 1;
};
