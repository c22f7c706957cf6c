#pragma once
// LMEffectAudioUnit: one audio effect of the catalogue (LMEffectAudioCatalogue.h), chosen
// by name with named parameter values, processing one channel of 32-bit float samples
// at 44100 Hz offline: in slices of at most 1024 samples, with its latency made up by
// padding (pad = ((latency x 44100) + 2) / 4 x 4 samples, the output taken from there).
// The effect itself runs as an LMEffectAudioProcessor (libavfilter and our own kernels).
// LMEffectAudioArrayUnit is a chain of units in series; the graphic equalisers are made
// as such a chain of parametric equalisers.
//
// Info dictionaries: "name" = an effect name of the catalogue; a key per parameter name
// with a number (clamped to the parameter's range; a missing one keeps the effect's own
// default, which for "Small Size" lies outside its range). For a graphic equaliser every
// other key is a band: its integer value is the centre frequency in Hz ("80 Hz" reads
// 80, "name" reads 0) and its number the gain in dB.
//
// The settings lists serve a settings interface: one map per parameter with "name",
// "max", "min", "value" (the default) and "unit"; the graphic equalisers list their
// bands as "<frequency> Hz".
//
// Threads: a unit is used by one thread at a time (the movie's audio reading); its
// render lock makes calls from several threads follow one another. The class functions
// may be called from any thread.
// Ownership: effectAudioWithInfo hands out an owned effect. The unit owns its work
// areas, allocated on the heap once and grown when a longer block comes.
// Failure: an unknown name, or an effect whose filters cannot be built, gives no effect
// (null). Parameter, latency and slice-size failures are logged ("effect value err %d",
// "effect value write err %d", "latency err %f %d", "slice err %d %d") and answer 0; a
// slice that fails to render logs "process err %d" and leaves silence for that slice.

#include "QuorvinMedia/audio/LMEffectAudioProcessor.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One-channel audio effect: a unit or a chain of them.
class LMEffectAudio {
public:
    virtual ~LMEffectAudio() = default;
    // n samples of input through the effect into output (input and output may be the
    // same buffer).
    virtual void processAudioChannelSamples(const float* input, int32_t n, float* output) = 0;
};

class LMEffectAudioUnit : public LMEffectAudio {
public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kSliceFrames = 1024;

    // --- the catalogue ---
    static QStringList getAllEffects();
    static QVariantList getEffectSettingsByName(const QString& name);
    static QVariantList getEffectSettingsHelperByName(const QString& name);
    static QVariantList getGraphicEQEffectSettingsByBands(int32_t bands);
    static bool useGraphicEQArray(const QString& name);
    // NSString-style integer value: leading blanks, a sign and digits; 0 otherwise.
    static int64_t integerValueOfKey(const QString& key);

    // A graphic equaliser name: LMEffectAudioArrayUnit's; otherwise a loaded unit. Null
    // when no effect comes of it.
    static std::unique_ptr<LMEffectAudio> effectAudioWithInfo(const QVariantMap& info);

    LMEffectAudioUnit();
    ~LMEffectAudioUnit() override;
    LMEffectAudioUnit(const LMEffectAudioUnit&) = delete;
    LMEffectAudioUnit& operator=(const LMEffectAudioUnit&) = delete;

    // Creates the named effect, sets the info's parameters and starts it.
    void loadEffect(const QVariantMap& info);
    bool isValid() const { return effectUnit_ != nullptr; }
    // The catalogue name of the loaded effect (empty when not valid).
    QString effectName() const;
    void startEffectAudio();
    void closeEffectAudio();
    // A new, unstarted instance of the catalogue effect with these component codes.
    static std::unique_ptr<LMEffectAudioProcessor> createAUNode(uint32_t type, uint32_t subType);

    float effectNodeValueForKey(uint32_t id) const;
    void setEffectNodeValue(float value, uint32_t id);
    uint32_t maxFramesPerSlice() const;
    double effectLatency() const;
    // The pad in samples for a latency in seconds.
    static int32_t latencyPadFrames(double latency);

    void processAudioChannelSamples(const float* input, int32_t n, float* output) override;
    // Any n, in slices of kSliceFrames (the last one shorter).
    void processAudioChannelLongSamples(const float* input, int32_t n, float* output);
    // One render of n <= kSliceFrames samples. Virtual so that a test can watch slices.
    virtual void processAudioChannelSliceSamples(const float* input, int32_t n, float* output);
    // n samples of silence through the effect, the output dropped.
    void processSlientAudioChannelFrames(int32_t n);

    // Samples processed so far: the effect's time line.
    int64_t audio_samples() const { return audio_samples_; }

private:
    void longSamples(const float* input, int32_t n, float* output);

    mutable std::recursive_mutex renderMutex_; // guards effectUnit_, audio_samples_ and the work areas
    std::unique_ptr<LMEffectAudioProcessor> effectUnit_;
    int64_t audio_samples_ = 0;
    std::vector<float> padIn_; // the padded input, grown on demand
    std::vector<float> padOut_; // the padded output, grown on demand
    std::vector<float> slice_; // one slice's output, kSliceFrames
    std::vector<float> silence_; // zeros for processSlientAudioChannelFrames, grown on demand
};

// The graphic equaliser as a chain of parametric equalisers (Q 0.1), one per band with a
// gain of at least 0.001 dB. With Q 0.1 each band is about 6.7 octaves wide: a +12 dB
// band at 1 kHz still lifts 100 Hz by about 6 dB. That is the chain as it has always
// been made, kept so that settings sound as they did.
class LMEffectAudioArrayUnit : public LMEffectAudio {
public:
    // Null when no band has a gain.
    static std::unique_ptr<LMEffectAudioArrayUnit> effectAudioWithInfo(const QVariantMap& info);

    const std::vector<std::unique_ptr<LMEffectAudioUnit>>& effects() const { return effects_; }
    void processAudioChannelSamples(const float* input, int32_t n, float* output) override;

private:
    std::vector<std::unique_ptr<LMEffectAudioUnit>> effects_;
};
