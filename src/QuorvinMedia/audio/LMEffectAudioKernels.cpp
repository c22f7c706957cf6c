/*
 * Processes one channel sample by sample in three effects: a reverb, a gate that adds a beep, and
 * a distortion shaper. Constructors turn settings in percent, decibels and time into factors and
 * frame counts, and process() then uses those values. Delay lines, levels, counters and phases
 * persist between calls, so a stream may be cut into slices of any size, but each channel needs
 * its own kernel.
 */
#include "QuorvinMedia/audio/LMEffectAudioKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRate = 44100.0;

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// At least one frame, because the delay lines read an element before they wrap and must not be
// empty. 0.06 s gives 2646.
size_t framesFor(double seconds)
{
    return static_cast<size_t>(std::max(1.0, std::round(seconds * kRate)));
}

float mix(float a, float b, double share)
{
    return static_cast<float>(a + (b - a) * share);
}

} // namespace

// --- reverb ----------------------------------------------------------------------------

float LMMatrixReverbKernel::Comb::run(float x)
{
    // The oldest sample is read before its slot is overwritten, so the delay is exactly the line's
    // length.
    const float out = line[pos];
    // A one-pole low-pass inside the feedback loop: the higher `damp`, the faster each repeat
    // loses its treble.
    store = out * (1.0f - damp) + store * damp;
    line[pos] = x + store * feedback;
    pos = pos + 1 == line.size() ? 0 : pos + 1;
    return out;
}

float LMMatrixReverbKernel::Allpass::run(float x)
{
    const float delayed = line[pos];
    line[pos] = x + delayed * 0.5f;
    pos = pos + 1 == line.size() ? 0 : pos + 1;
    return delayed - x;
}

float LMMatrixReverbKernel::Bank::run(float x)
{
    // The combs run side by side on the same input and are averaged; the all-passes then run one
    // after the other.
    float sum = 0;
    for (Comb& c : combs) {
        sum += c.run(x);
    }
    float y = sum * 0.25f;
    for (Allpass& a : allpasses) {
        y = a.run(y);
    }
    return y;
}

void LMMatrixReverbKernel::setUpBank(
    Bank& bank, double delay, double range, double density, double brightness)
{
    // Comb lengths spread apart by the delay range, in ratios that share no small factor,
    // so their echoes do not pile up on the same samples.
    static constexpr std::array<double, 4> kSpread = {0.0, 0.13, 0.27, 0.41};
    // Density 0..1 maps to 0.5..0.95, kept below 1 so that the echoes die away; 0.28 gives 0.626.
    const float feedback = static_cast<float>(0.5 + 0.45 * std::clamp(density, 0.0, 1.0));
    const float damp = static_cast<float>(std::clamp(1.0 - brightness, 0.0, 0.9));
    for (size_t i = 0; i < bank.combs.size(); ++i) {
        Comb& c = bank.combs[i];
        // With a delay of 0.06 s and a range of 0.5, the first comb gets 2646 samples and the last
        // 0.06 × 1.205 s, or 3188.
        c.line.assign(framesFor(delay * (1.0 + std::clamp(range, 0.0, 1.0) * kSpread[i])), 0.0f);
        c.feedback = feedback;
        c.damp = damp;
    }
    bank.allpasses[0].line.assign(556, 0.0f);
    bank.allpasses[1].line.assign(225, 0.0f);
}

LMMatrixReverbKernel::LMMatrixReverbKernel(const LMMatrixReverbSettings& s)
    : preDelay_(framesFor(s.preDelay), 0.0f)
    , wetShare_(static_cast<float>(std::clamp(s.dryWetMix / 100.0, 0.0, 1.0)))
    , largeShare_(static_cast<float>(std::clamp(s.smallLargeMix / 100.0, 0.0, 1.0)))
{
    setUpBank(small_, s.smallSize, s.smallDelayRange, s.smallDensity, s.smallBrightness);
    setUpBank(large_, s.largeDelay, s.largeDelayRange, s.largeDensity, s.largeBrightness);
}

// The dry argument is unused: the direct sound is taken from `wet`, without the pre-delay that the
// room sound passes through.
void LMMatrixReverbKernel::process(const float* wet, const float*, float* output, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = wet[i];
        const float delayed = preDelay_[prePos_];
        preDelay_[prePos_] = x;
        prePos_ = prePos_ + 1 == preDelay_.size() ? 0 : prePos_ + 1;
        const float room = mix(small_.run(delayed), large_.run(delayed), largeShare_);
        output[i] = mix(x, room, wetShare_);
    }
}

// --- roger beep ------------------------------------------------------------------------

LMRogerBeepKernel::LMRogerBeepKernel(const LMRogerBeepSettings& s)
    : s_(s)
    , inThreshold_(static_cast<float>(dbToGain(s.inThresholdDb)))
    , outThreshold_(static_cast<float>(dbToGain(s.outThresholdDb)))
    , inFrames_(static_cast<int64_t>(s.inTimeMs / 1000.0 * kRate))
    , outFrames_(static_cast<int64_t>(s.outTimeMs / 1000.0 * kRate))
    , gain_(static_cast<float>(dbToGain(s.rogerGainDb)))
{
    static constexpr std::array<double, 3> kReleaseSeconds = {0.05, 0.02, 0.005};
    const double release = kReleaseSeconds[static_cast<size_t>(std::clamp(s.sensitivity, 0, 2))];
    // The factor per sample that lets the level fall to 1/e in the release time, which is 50, 20
    // or 5 ms.
    release_ = static_cast<float>(std::exp(-1.0 / (release * kRate)));
}

// Type 1 switches pitch at index 3307. Type 2 divides the beep into fifths of 1323 samples (30 ms)
// and sounds the first, third and fifth.
float LMRogerBeepKernel::beepSample(int index) const
{
    double frequency = 1000.0;
    bool sounding = true;
    switch (std::clamp(s_.rogerType, 0, 2)) {
    case 1:
        frequency = index < kBeepFrames / 2 ? 1000.0 : 1500.0;
        break;
    case 2:
        // Three pips with gaps between them.
        sounding = (index * 5 / kBeepFrames) % 2 == 0;
        frequency = 2000.0;
        break;
    default:
        break;
    }
    if (!sounding) {
        return 0.0f;
    }
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * index / kRate));
}

void LMRogerBeepKernel::process(const float* wet, const float*, float* output, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = wet[i];
        // Rises at once with a peak and decays exponentially, so zero crossings do not reset the
        // counters below.
        level_ = std::max(std::fabs(x), level_ * release_);
        if (!open_) {
            // Counts consecutive samples above the threshold; a single miss starts again. At 1000
            // ms the gate opens on sample 44101 of a run.
            above_ = level_ > inThreshold_ ? above_ + 1 : 0;
            if (above_ > inFrames_) {
                open_ = true;
                below_ = 0;
            }
        } else {
            below_ = level_ < outThreshold_ ? below_ + 1 : 0;
            if (below_ > outFrames_) {
                open_ = false;
                above_ = 0;
                // Starts the beep on the very sample that closes the gate, or restarts one still
                // playing.
                beep_ = 0;
            }
        }
        // The input passes through whether the gate is open or closed; the gate only decides when
        // a beep is added.
        float y = x;
        if (beep_ >= 0) {
            y += gain_ * beepSample(beep_);
            beep_ = beep_ + 1 < kBeepFrames ? beep_ + 1 : -1;
        }
        output[i] = y;
    }
}

// --- distortion --------------------------------------------------------------------------

LMDistortionShaperKernel::LMDistortionShaperKernel(const LMDistortionShaperSettings& s)
    : s_(s)
    , clip_(std::max(1e-4, dbToGain(s.softClipGainDb)))
{ }

void LMDistortionShaperKernel::process(const float* wet, const float* dry, float* output, int n)
{
    // The squared and cubic terms run 0..20; a full term weighs as much as the linear one.
    const double a = s_.linearTerm;
    const double b = s_.squaredTerm / 20.0;
    const double c = s_.cubicTerm / 20.0;
    const double polyMix = s_.polynomialMix / 100.0;
    const double balance = s_.ringBalance / 100.0;
    const double ringMix = s_.ringMix / 100.0;
    const double finalMix = s_.finalMix / 100.0;
    // Phase advance per sample: 100 Hz takes 441 samples per turn.
    const double step1 = 2.0 * std::numbers::pi * s_.ringFreq1 / kRate;
    const double step2 = 2.0 * std::numbers::pi * s_.ringFreq2 / kRate;
    for (int i = 0; i < n; ++i) {
        const double x = wet[i];
        const double shaped = x + ((a * x + b * x * x + c * x * x * x) - x) * polyMix;
        const double carrier = (1.0 - balance) * std::sin(phase1_) + balance * std::sin(phase2_);
        // Wrapping keeps the phase small and precise over long streams, and keeping it in a member
        // avoids a jump between slices.
        phase1_ = std::fmod(phase1_ + step1, 2.0 * std::numbers::pi);
        phase2_ = std::fmod(phase2_ + step2, 2.0 * std::numbers::pi);
        const double ringed = shaped + (shaped * carrier - shaped) * ringMix;
        // Nearly linear for small values and bounded by ±clip_, about 0.501 at -6 dB. The
        // constructor's floor of 1e-4 keeps the divisor above zero.
        const double clipped = clip_ * std::tanh(ringed / clip_);
        output[i] = static_cast<float>(dry[i] + (clipped - dry[i]) * finalMix);
    }
}
