// The audio effect units: the catalogue and its settings lists, parameter clamping, the
// graphic equaliser chain, slicing and latency padding, the equaliser's response, and
// the units on a movie's stereo sound.

#include "QuorvinMedia/audio/LMEffectAudioFilterGraph.h"
#include "QuorvinMedia/audio/LMEffectAudioUnit.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int kRate = 44100;

// The phase starts at 0 and frames count from 0, so equal arguments give equal samples.
std::vector<float> sine(double frequency, double amplitude, int frames)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        s[static_cast<size_t>(i)]
            = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
    }
    return s;
}

// The fixed seed gives the same samples in each run, so the thresholds in the tests meet the same
// input every time.
std::vector<float> noise(int frames, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> s(static_cast<size_t>(frames));
    for (float& v : s) {
        v = d(rng);
    }
    return s;
}

// Needs n above 0, since an empty range would divide zero by zero. Summing in double keeps
// rounding small over a second of samples.
double rms(const float* s, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return std::sqrt(sum / static_cast<double>(n));
}

// Goes by the length of a, so b must be at least as long.
double rmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        d[i] = a[i] - b[i];
    }
    return rms(d.data(), d.size());
}

// Runs the samples through the effect in blocks of 4096, as a movie reads them.
std::vector<float> run(LMEffectAudio& effect, std::vector<float> samples)
{
    // Works in place, with input and output at the same address. The last block may be shorter:
    // one second is ten blocks of 4096 and one of 3140.
    for (size_t done = 0; done < samples.size(); done += 4096) {
        const int n = static_cast<int>(std::min<size_t>(4096, samples.size() - done));
        effect.processAudioChannelSamples(samples.data() + done, n, samples.data() + done);
    }
    return samples;
}

// The gain in dB a sine of that frequency comes out with, measured after the filter
// has settled.
double gainDb(LMEffectAudio& effect, double frequency)
{
    // The small amplitude leaves room for the boost: 12 dB is about four times, so the peak stays
    // near 0.4.
    const std::vector<float> in = sine(frequency, 0.1, kRate);
    const std::vector<float> out = run(effect, in);
    // Only the second half is measured, on both sides, which leaves out the filter's start.
    const size_t half = in.size() / 2;
    return 20.0 * std::log10(rms(out.data() + half, half) / rms(in.data() + half, half));
}

// The magnitude of a peaking equaliser biquad (the audio EQ cookbook's, as libavfilter
// builds it) at frequency f, in dB.
double peakingResponseDb(double f, double centre, double q, double gainDb)
{
    // This is the square root of the linear gain, because at the centre the numerator and
    // denominator of the filter each contribute one factor of it. For 12 dB it is about 1.995, and
    // its square about 3.98.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centre / kRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double b0 = 1 + alpha * a, b1 = -2 * std::cos(w0), b2 = 1 - alpha * a;
    const double a0 = 1 + alpha / a, a1 = -2 * std::cos(w0), a2 = 1 - alpha / a;
    const double w = 2.0 * std::numbers::pi * f / kRate;
    // The squared magnitude of c0 + c1 z^-1 + c2 z^-2 on the unit circle, which is why the result
    // takes 10 times the logarithm and not 20.
    const auto mag2 = [w](double c0, double c1, double c2) {
        const double re = c0 + c1 * std::cos(w) + c2 * std::cos(2 * w);
        const double im = -c1 * std::sin(w) - c2 * std::sin(2 * w);
        return re * re + im * im;
    };
    return 10.0 * std::log10(mag2(b0, b1, b2) / mag2(a0, a1, a2));
}

// Builds the unit directly and not through effectAudioWithInfo, whose result can be null or an
// array, so that a test can read single parameters.
std::unique_ptr<LMEffectAudioUnit> unitOf(const QVariantMap& info)
{
    auto unit = std::make_unique<LMEffectAudioUnit>();
    unit->loadEffect(info);
    return unit;
}

} // namespace

TEST(LMEffectAudioUnit, CatalogueAndSettingsLists)
{
    const QStringList names = LMEffectAudioUnit::getAllEffects();
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names.first(), "Peak Limiter");
    EXPECT_EQ(names.at(12), "Graphic EQ 31");
    EXPECT_EQ(names.last(), "Multi Band Compressor");

    const QVariantList eq31 = LMEffectAudioUnit::getEffectSettingsByName("Graphic EQ 31");
    ASSERT_EQ(eq31.size(), 31);
    EXPECT_EQ(eq31.first().toMap().value("name").toString(), "20 Hz");
    EXPECT_EQ(eq31.at(17).toMap().value("name").toString(), "1000 Hz");
    EXPECT_EQ(eq31.last().toMap().value("name").toString(), "20000 Hz");
    const QVariantMap band = eq31.last().toMap();
    EXPECT_EQ(band.value("min").toDouble(), -20.0);
    EXPECT_EQ(band.value("max").toDouble(), 20.0);
    EXPECT_EQ(band.value("value").toDouble(), 0.0);
    EXPECT_EQ(band.value("unit").toString(), "dB");

    // A band count other than 3, 10 or 31 lists the ten bands.
    const QVariantList eq7 = LMEffectAudioUnit::getEffectSettingsByName("Graphic EQ 7");
    ASSERT_EQ(eq7.size(), 10);
    EXPECT_EQ(eq7.first().toMap().value("name").toString(), "40 Hz");
    EXPECT_EQ(eq7.last().toMap().value("name").toString(), "20500 Hz");
    EXPECT_EQ(LMEffectAudioUnit::getEffectSettingsByName("Graphic EQ 3").size(), 3);

    const QVariantList limiter = LMEffectAudioUnit::getEffectSettingsByName("Peak Limiter");
    ASSERT_EQ(limiter.size(), 3);
    const QVariantMap attack = limiter.first().toMap();
    EXPECT_EQ(attack.value("name").toString(), "Attack Time");
    EXPECT_DOUBLE_EQ(attack.value("min").toDouble(), 0.001);
    EXPECT_DOUBLE_EQ(attack.value("max").toDouble(), 0.03);
    EXPECT_DOUBLE_EQ(attack.value("value").toDouble(), 0.012);
    EXPECT_EQ(attack.value("unit").toString(), "Secs");
    // Net Send and an unknown name both answer with an empty list, so emptiness does not tell a
    // caller whether the effect exists.
    EXPECT_TRUE(LMEffectAudioUnit::getEffectSettingsByName("Net Send").isEmpty());
    EXPECT_TRUE(LMEffectAudioUnit::getEffectSettingsByName("Nothing").isEmpty());
}

TEST(LMEffectAudioUnit, ParametersAreClampedAndDefaultsKept)
{
    // Settings are given by name but read back by index: here 0 is the frequency, 1 is Q and 2 is
    // Gain.
    auto eq = unitOf({{"name", "Parametric EQ"}, {"Gain", 50.0}, {"Q", 3.0}});
    ASSERT_TRUE(eq->isValid());
    EXPECT_EQ(eq->effectName(), "Parametric EQ");
    EXPECT_FLOAT_EQ(eq->effectNodeValueForKey(2), 20.0f); // above the maximum
    EXPECT_FLOAT_EQ(eq->effectNodeValueForKey(1), 3.0f);
    EXPECT_FLOAT_EQ(eq->effectNodeValueForKey(0), 2000.0f); // missing: the default
    // An unknown index answers 0 and not an error, so the caller cannot tell it from a parameter
    // that is 0.
    EXPECT_FLOAT_EQ(eq->effectNodeValueForKey(99), 0.0f); // no such parameter

    // "Small Size" keeps its own default outside the range; a value given is clamped.
    auto reverb = unitOf({{"name", "Matrix Reverb"}});
    EXPECT_FLOAT_EQ(reverb->effectNodeValueForKey(2), 0.06f);
    auto given = unitOf({{"name", "Matrix Reverb"}, {"Small Size", 0.06}, {"Dry Wet Mix", -5.0}});
    // The number that stands as a default is cut to 0.02 once it is passed in, so sending the
    // default back is not the same as leaving the key out.
    EXPECT_FLOAT_EQ(given->effectNodeValueForKey(2), 0.02f);
    EXPECT_FLOAT_EQ(given->effectNodeValueForKey(0), 0.0f);

    // Null is the answer for an unknown name and for an empty map, so callers have to check before
    // using the effect.
    EXPECT_EQ(LMEffectAudioUnit::effectAudioWithInfo({{"name", "Nothing"}}), nullptr);
    EXPECT_EQ(LMEffectAudioUnit::effectAudioWithInfo({}), nullptr);
    EXPECT_EQ(eq->maxFramesPerSlice(), 1024u);
    // A unit with nothing loaded reports 0; once loaded it reports the slice length that the
    // slicing test sees.
    EXPECT_EQ(LMEffectAudioUnit().maxFramesPerSlice(), 0u);
}

TEST(LMEffectAudioArrayUnit, GraphicEQBecomesParametricBands)
{
    // All gains 0 (and keys that read as band 0): no effect.
    EXPECT_EQ(LMEffectAudioUnit::effectAudioWithInfo(
                  {{"name", "Graphic EQ 10"}, {"40 Hz", 0.0}, {"80 Hz", 0.0005}, {"Gain0", 6.0}}),
        nullptr);

    // The number at the start of the key becomes the centre frequency of the band.
    auto effect = LMEffectAudioUnit::effectAudioWithInfo({{"name", "Graphic EQ 10"}, {"1280 Hz", 6.0}});
    auto* array = dynamic_cast<LMEffectAudioArrayUnit*>(effect.get());
    ASSERT_NE(array, nullptr);
    // Only a band with a gain gets a unit, so one setting gives a chain of one, not ten.
    ASSERT_EQ(array->effects().size(), 1u);
    const LMEffectAudioUnit& band = *array->effects().front();
    EXPECT_EQ(band.effectName(), "Parametric EQ");
    EXPECT_FLOAT_EQ(band.effectNodeValueForKey(0), 1280.0f);
    EXPECT_FLOAT_EQ(band.effectNodeValueForKey(1), 0.1f);
    EXPECT_FLOAT_EQ(band.effectNodeValueForKey(2), 6.0f);

    // Every band of the settings list sent back makes one equaliser.
    QVariantMap all {{"name", "Graphic EQ 31"}};
    // The names from the list serve directly as keys. The map would merge equal names, so the
    // count of 31 below also shows that they differ.
    for (const QVariant& b : LMEffectAudioUnit::getEffectSettingsByName("Graphic EQ 31")) {
        all.insert(b.toMap().value("name").toString(), -3.0);
    }
    auto full = LMEffectAudioUnit::effectAudioWithInfo(all);
    ASSERT_NE(dynamic_cast<LMEffectAudioArrayUnit*>(full.get()), nullptr);
    EXPECT_EQ(dynamic_cast<LMEffectAudioArrayUnit*>(full.get())->effects().size(), 31u);
}

TEST(LMEffectAudioArrayUnit, BandFollowsThePeakingResponseOfQ01)
{
    // The key works without its unit: the full 12 dB measured at 1000 Hz shows where the band was
    // put.
    auto effect = LMEffectAudioUnit::effectAudioWithInfo({{"name", "Graphic EQ 10"}, {"1000", 12.0}});
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(gainDb(*effect, 1000), 12.0, 0.5);
    // A fresh effect for each frequency, because the filter keeps state and would carry the end of
    // the last tone into the next measurement.
    auto low = LMEffectAudioUnit::effectAudioWithInfo({{"name", "Graphic EQ 10"}, {"1000", 12.0}});
    const double at100 = gainDb(*low, 100);
    EXPECT_NEAR(at100, peakingResponseDb(100, 1000, 0.1, 12), 0.5);
    EXPECT_GT(at100, 5.0); // a band this wide lifts a decade away by about half
    auto high = LMEffectAudioUnit::effectAudioWithInfo({{"name", "Graphic EQ 10"}, {"1000", 12.0}});
    // A decade above the centre is not the mirror image of a decade below: a digital filter's
    // curve is squeezed towards half the sample rate. The formula works with digital coefficients
    // and so includes this.
    EXPECT_NEAR(gainDb(*high, 10000), peakingResponseDb(10000, 1000, 0.1, 12), 0.5);
}

// Records the slices a unit renders.
class SliceRecorder : public LMEffectAudioUnit {
public:
    std::vector<int32_t> slices;
    // Notes the length and then lets the base class do the work, so the sound is processed as
    // usual.
    void processAudioChannelSliceSamples(const float* input, int32_t n, float* output) override
    {
        slices.push_back(n);
        LMEffectAudioUnit::processAudioChannelSliceSamples(input, n, output);
    }
};

TEST(LMEffectAudioUnit, SlicesAndLatencyPad)
{
    SliceRecorder unit;
    unit.loadEffect({{"name", "Low Pass"}});
    ASSERT_TRUE(unit.isValid());
    std::vector<float> samples = noise(2500);
    unit.processAudioChannelSamples(samples.data(), 2500, samples.data());
    // 2500 frames are two full slices of 1024 and a remainder of 452; the short slice is passed on
    // as it is, not filled up.
    EXPECT_EQ(unit.slices, (std::vector<int32_t> {1024, 1024, 452}));
    EXPECT_EQ(unit.audio_samples(), 2500);
    // Blocks far longer than a slice need no stack: one of ten seconds.
    std::vector<float> longBlock = noise(10 * kRate);
    unit.processAudioChannelSamples(longBlock.data(), 10 * kRate, longBlock.data());
    // The counter runs on across calls: 2500 + 441000 = 443500.
    EXPECT_EQ(unit.audio_samples(), 2500 + 10 * kRate);

    EXPECT_EQ(LMEffectAudioUnit::latencyPadFrames(0.001), 44);
    // At 44100 Hz, 0.012 s is 529.2 frames, yet 528 is expected, which is 12 times 44: the pad
    // goes by 44 frames to the millisecond. A zero or negative latency pads nothing.
    EXPECT_EQ(LMEffectAudioUnit::latencyPadFrames(0.012), 528);
    EXPECT_EQ(LMEffectAudioUnit::latencyPadFrames(0.0), 0);
    EXPECT_EQ(LMEffectAudioUnit::latencyPadFrames(-0.01), 0);
}

TEST(LMEffectAudioUnit, PeakLimiterLatencyIsPaddedAway)
{
    auto limiter = unitOf({{"name", "Peak Limiter"}, {"Attack Time", 0.012}});
    ASSERT_TRUE(limiter->isValid());
    // The parameter is held as a float, so the expected value must be the float widened to double;
    // a plain 0.012 would differ slightly.
    EXPECT_DOUBLE_EQ(limiter->effectLatency(), static_cast<double>(0.012f));
    // A click well below the limit comes out where it went in.
    std::vector<float> in(8192, 0.0f);
    // Frame 3000 falls in the third slice, 2048 to 3071, so the alignment has to hold beyond the
    // first slice.
    in[3000] = 0.25f;
    std::vector<float> out(in.size(), 0.0f);
    limiter->processAudioChannelSamples(in.data(), static_cast<int>(in.size()), out.data());
    // Compares absolute values, so a click that came out inverted is still found here and then
    // fails the check of its height.
    const auto peak = std::max_element(
        out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_NEAR(std::distance(out.begin(), peak), 3000, 1);
    EXPECT_NEAR(*peak, 0.25f, 0.01f);

    // Loud noise is held below full scale.
    std::vector<float> loud = noise(kRate);
    // Samples of up to 0.5 become up to 3.0, three times full scale, so the limiter has to act.
    for (float& v : loud) {
        v *= 6.0f;
    }
    const std::vector<float> limited = run(*limiter, loud);
    const float top = std::fabs(*std::max_element(
        limited.begin(), limited.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_LE(top, 1.001f);
    // The lower bound catches a limiter that keeps under the limit by falling nearly silent.
    EXPECT_GT(top, 0.5f);
}

TEST(LMEffectAudioUnit, EveryEffectRunsNoiseToFiniteOutput)
{
    const std::vector<float> in = noise(kRate);
    // Effects whose table defaults change noise plainly (the equalisers and shelves are
    // neutral at their default gain of 0 dB).
    const QStringList audible {"Dynamics Processor", "Low Pass", "High Pass", "Band Pass", "Distortion",
        "Graphic EQ 3", "Graphic EQ 10", "Graphic EQ 31", "Matrix Reverb", "Multi Band Compressor"};
    for (const QString& name : LMEffectAudioUnit::getAllEffects()) {
        SCOPED_TRACE(name.toStdString());
        QVariantMap info {{"name", name}};
        // With all gains at 0 a graphic equaliser gives no effect at all, and the null check below
        // would fail. One boost and one cut make sure there is something to run.
        if (LMEffectAudioUnit::useGraphicEQArray(name)) {
            info.insert("80 Hz", 6.0);
            info.insert("2500 Hz", -6.0);
        }
        auto effect = LMEffectAudioUnit::effectAudioWithInfo(info);
        ASSERT_NE(effect, nullptr);
        const std::vector<float> out = run(*effect, in);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        if (name == "Net Send") {
            // Compared sample for sample: this effect must hand the sound through unchanged.
            EXPECT_EQ(out, in);
        } else if (audible.contains(name)) {
            // The noise itself has an RMS of about 0.29, so 0.01 is a small but definite change.
            EXPECT_GT(rmsDifference(out, in), 0.01); // the effect did something
        }
    }
}

TEST(LMEffectAudioUnit, RogerBeepSoundsWhenTheGateCloses)
{
    // The tone peaks at 0.5, about -6 dB, well above the -20 dB threshold, and the silence after
    // it falls below -30 dB. So the gate opens with the tone and closes after it.
    auto beep
        = unitOf({{"name", "Roger Beep"}, {"In Gate Threshold", -20.0}, {"In Gate Threshold Time", 10.0},
            {"Out Gate Threshold", -30.0}, {"Out Gate Threshold Time", 50.0}, {"Roger Gain", 0.0}});
    ASSERT_TRUE(beep->isValid());
    // Half a second of tone, then silence: the beep follows the end of the tone.
    std::vector<float> in = sine(300, 0.5, kRate / 2);
    in.resize(kRate, 0.0f);
    const std::vector<float> out = run(*beep, in);
    // The measurement starts a tenth of a second after the tone ends and lasts as long, from 0.6 s
    // to 0.7 s, so the tone itself cannot be mistaken for the beep.
    const size_t tail = kRate / 2 + kRate / 10;
    EXPECT_GT(rms(out.data() + tail, kRate / 10), 0.05);
    // By the last tenth of a second the beep must be over, or it would go on sounding through the
    // silence.
    EXPECT_LT(rms(out.data() + kRate - 4410, 4410), 1e-6);
}

TEST(LMFFMovie, EffectUnitsKeepTheStereoChannelsApart)
{
    const QString path = fmtest::cachedFixture("fx-left-tone.wav",
        {"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)|0':s=44100:d=2", "-c:a", "pcm_f32le"});
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
    movie->setExportMovie(true);
    movie->updateEffectAudioWithInfo({{"name", "Matrix Reverb"}, {"Dry Wet Mix", 80.0}});
    movie->setCurrentTime(0);
    ASSERT_TRUE(movie->flushOperation());
    // Samples are interleaved, left at even and right at odd positions, so 4096 frames need twice
    // as many floats.
    std::vector<float> buffer(2 * 4096);
    double leftChange = 0;
    double right = 0;
    for (int block = 0; block < 10; ++block) {
        ASSERT_TRUE(movie->readSample(buffer, 4096));
        for (int i = 0; i < 4096; ++i) {
            // The frame index runs on over the blocks, so the tone is compared in phase only if
            // reading starts at time 0 and leaves no gap.
            const double t = static_cast<double>(block * 4096 + i) / kRate;
            leftChange += std::fabs(buffer[2 * i] - 0.5 * std::sin(2.0 * std::numbers::pi * 440 * t));
            right = std::max(right, static_cast<double>(std::fabs(buffer[2 * i + 1])));
        }
    }
    // The sum runs over 40960 frames, so 100 means an average change of about 0.0024 a frame.
    EXPECT_GT(leftChange, 100.0); // the reverb changed the tone
    // Exactly 0, with no tolerance: the silent side has no sound of its own, so the least leak
    // from the left would show.
    EXPECT_EQ(right, 0.0); // and none of it reached the silent side
}

TEST(LMEffectAudioFilterGraph, AChainThatCannotBeBuiltIsNoGraph)
{
    int error = 0;
    EXPECT_EQ(LMEffectAudioFilterGraph::create("nosuchfilter=1", &error), nullptr);
    // Failures are reported as a negative number, in the manner of FFmpeg's error codes.
    EXPECT_LT(error, 0);
    EXPECT_EQ(LMEffectAudioFilterGraph::create("equalizer=f=1000:g=nonsense", &error), nullptr);
    // A chain that holds samples back hands out silence in their place: the output is
    // the input delayed, as long as the input.
    auto delay = LMEffectAudioFilterGraph::create("adelay=delays=100S", &error);
    ASSERT_NE(delay, nullptr);
    const std::vector<float> in = noise(300);
    // Filled with ones, so that a zero found below must have been written by the graph.
    std::vector<float> out(300, 1.0f);
    ASSERT_EQ(delay->process(in.data(), out.data(), 300), 0);
    EXPECT_EQ(out[99], 0.0f);
    // With a delay of 100 samples, out[i] is in[i - 100]: position 99 is the last silent one, and
    // 299 holds in[199]. The last 100 inputs are not in this output.
    EXPECT_EQ(out[100], in[0]);
    EXPECT_EQ(out[299], in[199]);
}
