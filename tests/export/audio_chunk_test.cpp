// The chunk gain rule that the video and music converters share.
#include "Fenmoor/Source/Convert/VCAudioChunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct GainCase {
    int64_t read, total, fadeIn, fadeOut;
    float gain;
};

// A decoding half whose reads succeed a given number of times, each with 1.0 samples.
class CountedReads : public VCMovieSource::Decoding {
public:
    explicit CountedReads(int good)
        : good_(good)
    { }
    void configOutputFormat(const LMFFAudioFormat&) override { }
    void setDisableVideo(bool) override { }
    void setExportMovie(bool) override { }
    void setCurrentTime(fftime) override { }
    void flushOperation() override { }
    fftime currentVideoMediaMaxTime() const override { return 0; }
    void decodeImageAtTime(fftime, const ImageAction&, bool) override { }
    bool readSample(std::span<float> buffer, int, int) override
    {
        if (good_-- <= 0) {
            return false;
        }
        std::fill(buffer.begin(), buffer.end(), 1.0f);
        return true;
    }

private:
    int good_;
};

} // namespace

TEST(AudioChunk, GainTable)
{
    const GainCase cases[] = {
        // Fade-in of 1 s at 44100: 0, then 1024/44100 per chunk.
        {0, 441000, 44100, 0, 0.0f},
        {1024, 441000, 44100, 0, 1024.0f / 44100.0f},
        {43 * 1024, 441000, 44100, 0, 1.0f * 43 * 1024 / 44100},
        {44100, 441000, 44100, 0, 1.0f},
        // Fade-out of 1 s at the end of 2 s: starts once the chunk reaches into it.
        {44100 - 1024, 88200, 0, 44100, 1.0f},
        {44100 + 1024, 88200, 0, 44100, float(88200 - 45124) / 44100},
        {88200 - 1024, 88200, 0, 44100, 1024.0f / 44100.0f},
        // Past the end the gain would go negative: 0.
        {90000, 88200, 0, 44100, 0.0f},
        // No fade-out: a chunk past the end is silenced, one inside is not.
        {88200 + 1, 88200, 0, 0, 0.0f},
        {88200 - 1024, 88200, 0, 0, 1.0f},
        // Both fades over the same chunk: the fade-in wins.
        {512, 1024, 2048, 2048, 0.25f},
    };
    for (const GainCase& c : cases) {
        EXPECT_FLOAT_EQ(vc::chunkFadeGain(c.read, c.total, c.fadeIn, c.fadeOut), c.gain)
            << c.read << " of " << c.total << " in " << c.fadeIn << " out " << c.fadeOut;
    }
}

TEST(AudioChunk, GainsFromNinetyNinePercentLeaveSamplesAlone)
{
    std::vector<float> samples {0.3f, -0.7f};
    vc::applyChunkGain(samples, 0.995f);
    EXPECT_EQ(samples, (std::vector<float> {0.3f, -0.7f}));
    vc::applyChunkGain(samples, 0.5f);
    EXPECT_EQ(samples, (std::vector<float> {0.15f, -0.35f}));
}

TEST(AudioChunk, FailedReadSilencesTheSharedBuffer)
{
    CountedReads movie(1);
    std::vector<float> buffer(2 * vc::kAudioChunkFrames, 0.0f);
    EXPECT_TRUE(vc::readMovie(&movie, buffer, vc::kAudioChunkFrames, 44100, 441000, 0, 0));
    EXPECT_EQ(buffer.front(), 1.0f);
    // The next source has no sound: its chunks must not repeat the last one heard.
    EXPECT_FALSE(vc::readMovie(&movie, buffer, vc::kAudioChunkFrames, 0, 441000, 0, 0));
    EXPECT_EQ(buffer.front(), 0.0f);
    EXPECT_EQ(buffer.back(), 0.0f);
    EXPECT_FALSE(vc::readMovie(nullptr, buffer, vc::kAudioChunkFrames, 0, 441000, 0, 0));
}
