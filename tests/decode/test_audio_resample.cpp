// The audio resampler: any input format to interleaved float stereo 44100 Hz, buffered.
#include "QuorvinMedia/audio/LMFFAudioResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// A frame of n samples at `rate` in `fmt` with `layout`, filled by fill(sampleIndex, channel).
template <class F> ff::Frame makeFrame(AVSampleFormat fmt, uint64_t layout, int rate, int n, F fill)
{
    ff::Frame f = ff::allocFrame();
    // Format, sample count and layout have to be set before av_frame_get_buffer, which works out
    // the size of the buffer from them.
    f->format = fmt;
    f->sample_rate = rate;
    f->nb_samples = n;
    av_channel_layout_from_mask(&f->ch_layout, layout);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
            fill(f.get(), i, c, channels);
        }
    }
    return f;
}

// `first` is the position of the frame's first sample in the whole sine, so consecutive frames
// join without a jump in phase. The peak is half of full scale.
ff::Frame sineS16Stereo(int first, int n, double freq, int rate)
{
    return makeFrame(
        AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, rate, n, [&](AVFrame* f, int i, int c, int channels) {
            const double v = 0.5 * std::sin(2.0 * std::numbers::pi * freq * (first + i) / rate);
            reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = static_cast<int16_t>(v * 32767);
        });
}

ff::Frame constantFloat(uint64_t layout, int rate, int n, float value)
{
    return makeFrame(AV_SAMPLE_FMT_FLT, layout, rate, n, [&](AVFrame* f, int i, int c, int channels) {
        reinterpret_cast<float*>(f->data[0])[i * channels + c] = value;
    });
}

// Frequency from rising zero crossings, interpolated between samples.
double frequencyOf(const std::vector<float>& interleaved, int channel, int rate)
{
    // -1 marks that no crossing has been seen yet; real crossing times are never negative.
    double first = -1;
    double last = -1;
    int crossings = 0;
    const size_t frames = interleaved.size() / 2;
    for (size_t i = 1; i < frames; ++i) {
        const float a = interleaved[(i - 1) * 2 + channel];
        const float b = interleaved[i * 2 + channel];
        if (a < 0 && b >= 0) {
            // a / (a - b) is the part of the step at which the line from a to b meets zero: a =
            // -0.1 and b = 0.3 give 0.25. As a is below 0 and b is not, the divisor cannot be 0.
            const double t = (static_cast<double>(i) - 1 + a / (a - b)) / rate;
            if (first < 0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods. With fewer than two there is no period to measure, and
    // the result is 0.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0.0;
}

TEST(AudioResample, OneSecondOf48kS16StereoBecomes44100FloatFramesAtTheSamePitch)
{
    LMFFAudioResample r;
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(r.outputSamples(), 0);
    for (int first = 0; first < 48000; first += 1024) {
        // 48000 is not a multiple of 1024, so the last of the 47 frames has only 896 samples.
        const ff::Frame f = sineS16Stereo(first, std::min(1024, 48000 - first), 1000.0, 48000);
        r.writeFrame(f.get());
    }
    // The resampler's filter holds back some samples; without the drain the count below would fall
    // short of 44100.
    r.drain();
    const LMFFAudioFormat out = r.outputFormat();
    EXPECT_EQ(out.sample_fmt, AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(out.channel_layout, static_cast<int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(out.sample_rate, 44100);
    EXPECT_EQ(r.inFormat().sample_rate, 48000);
    EXPECT_EQ(r.inFormat().sample_fmt, AV_SAMPLE_FMT_S16);

    const int available = r.outputSamples();
    EXPECT_NEAR(available, 44100, 1);
    std::vector<float> pcm(static_cast<size_t>(available) * 2);
    EXPECT_EQ(r.readSample(pcm, available), available);
    EXPECT_EQ(r.outputSamples(), 0);
    EXPECT_NEAR(frequencyOf(pcm, 0, 44100), 1000.0, 2.0);
    EXPECT_NEAR(frequencyOf(pcm, 1, 44100), 1000.0, 2.0);
    float peak = 0;
    for (float v : pcm) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST(AudioResample, SingleFrontChannelIsResampledAsMono)
{
    for (uint64_t side : {AV_CH_FRONT_LEFT, AV_CH_FRONT_RIGHT}) {
        LMFFAudioResample r;
        const ff::Frame f = constantFloat(side, 44100, 4096, 0.5f);
        r.writeFrame(f.get());
        std::vector<float> pcm(2 * 2048);
        // Read without a drain: 4096 frames went in at the output rate, enough for 2048 to be
        // ready despite the filter's delay.
        ASSERT_EQ(r.readSample(pcm, 2048), 2048);
        // Well after the filter's start: both sides carry the one channel.
        const float left = pcm[2 * 1000];
        const float right = pcm[2 * 1000 + 1];
        // The exact level is left open, since it depends on how mono is mixed to stereo. What
        // matters is that a lone side channel is heard, and equally on both sides.
        EXPECT_GT(left, 0.1f) << side;
        EXPECT_NEAR(left, right, 1e-4f) << side;
    }
}

TEST(AudioResample, NewInputRateDropsTheBufferAndReopens)
{
    LMFFAudioResample r;
    const ff::Frame a = sineS16Stereo(0, 4800, 440.0, 48000);
    r.writeFrame(a.get());
    // Makes sure there is something to drop; with an empty buffer the check at the end would prove
    // nothing.
    ASSERT_GT(r.outputSamples(), 4000);
    const ff::Frame b = sineS16Stereo(0, 3200, 440.0, 32000);
    r.writeFrame(b.get());
    EXPECT_EQ(r.inFormat().sample_rate, 32000);
    // Only the new frame's 4410 converted frames (less the filter delay) remain.
    EXPECT_LE(r.outputSamples(), 4410);
    // 3200 frames at 32000 Hz last 0.1 s, which is 4410 frames at 44100 Hz. Had the first frame's
    // output been kept, there would be about twice as many.
    EXPECT_GT(r.outputSamples(), 4300);
}

TEST(AudioResample, ReadsCheckTheBufferAndWritesCheckTheBytes)
{
    LMFFAudioResample r;
    std::vector<float> small(100);
    EXPECT_EQ(r.readSample(small, 10), 0); // closed

    LMFFAudioFormat in {AV_SAMPLE_FMT_S16, static_cast<int64_t>(AV_CH_LAYOUT_STEREO), 44100};
    r.convertFormat(in, lm_get_default_audio_format());
    ASSERT_TRUE(r.isOpen());
    // One S16 stereo frame takes 2 * 2 = 4 bytes, so 1000 frames need all 4000.
    std::vector<uint8_t> bytes(1000 * 4);
    EXPECT_FALSE(r.writeSample(std::span(bytes).first(3999), 1000)); // one byte short
    EXPECT_EQ(r.outputSamples(), 0);
    EXPECT_TRUE(r.writeSample(bytes, 1000));
    const int available = r.outputSamples();
    // The rates are equal, so nearly all 1000 frames come out; the lower limit allows for samples
    // held in the filter.
    ASSERT_GT(available, 900);
    // A read that does not fit returns 0 and takes nothing, not a shortened result, so the buffer
    // is unchanged for the next read.
    EXPECT_EQ(r.readSample(small, 51), 0); // 51 frames need 102 floats
    EXPECT_EQ(r.outputSamples(), available);
    EXPECT_EQ(r.readSample(small, 50), 50);
    EXPECT_EQ(r.outputSamples(), available - 50);
}

TEST(AudioResample, ConvertFrameFillsAnOutputFrameUpToItsSize)
{
    LMFFAudioResample r;
    const ff::Frame in = sineS16Stereo(0, 4410, 440.0, 44100);
    // The helper only serves to allocate an output frame with room for 1000 samples.
    ff::Frame out = constantFloat(AV_CH_LAYOUT_STEREO, 44100, 1000, 0.0f);
    r.convertFrame(in.get(), out.get());
    EXPECT_EQ(out->nb_samples, 1000);
    const int rest = r.outputSamples();
    EXPECT_GT(rest, 3000);
    // Without input the frame is filled from the buffer.
    out->nb_samples = 1000;
    r.convertFrame(nullptr, out.get());
    EXPECT_EQ(out->nb_samples, 1000);
    EXPECT_EQ(r.outputSamples(), rest - 1000);
    // Closing discards the samples still buffered, so the call below has neither input nor buffer
    // and reports 0 samples.
    r.close();
    EXPECT_EQ(r.outputSamples(), 0);
    out->nb_samples = 1000;
    r.convertFrame(nullptr, out.get());
    EXPECT_EQ(out->nb_samples, 0);
}

} // namespace
