// Sound read at its own time: after a seek anywhere (inside a frame of sound too), and
// converted to another rate, each sample of a media's sound comes out where ffmpeg puts
// it against the file's first picture. Clips whose sound clicks at 1 s and 2 s, at the
// rates and in the codecs people's media have.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/flash_and_click.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fc = fmtest::flashclick;

constexpr int kOutputRate = 44100; // the media's own output rate

struct Case {
    const char* name;
    const char* file;
    QStringList codecs;
};

// The left channel of `seconds` of the media's sound from where it stands.
std::vector<float> readLeft(LMFFMedia& media, double seconds)
{
    constexpr int kBlock = 1024;
    std::vector<float> left;
    std::vector<float> buffer(size_t(kBlock) * 2);
    for (int done = 0; done < int(seconds * kOutputRate); done += kBlock) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        EXPECT_TRUE(media.readSample(buffer, 0, kBlock));
        for (int i = 0; i < kBlock; ++i) {
            left.push_back(buffer[size_t(i) * 2]);
        }
    }
    return left;
}

} // namespace

TEST(SoundTimes, AfterASeekAnywhereAndAtAnyRateEachSampleIsReadAtItsTime)
{
    const Case cases[] = {
        // Resampled to the output's rate: 48 kHz as phones record, 8 kHz as a voice memo.
        {"aac_48k", "soundtimes-aac48.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"pcm_8k", "soundtimes-pcm8.mov",
            {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le", "-ar", "8000"}},
        // A DVD's program stream: its AC-3 begins 256 samples before its picture.
        {"ac3_mpg", "soundtimes-ac3.mpg", {"-c:v", "mpeg2video", "-c:a", "ac3", "-f", "vob"}},
        // A camcorder's transport stream, its sound at 32 kHz.
        {"mp2_32k_ts", "soundtimes-mp2.ts",
            {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "mp2", "-ar", "32000", "-f", "mpegts"}},
    };
    // From the start; inside a frame of sound a little before a click; between clicks.
    const double seeks[] = {0.0, 0.9123, 1.4567};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = fc::clip(c.file, c.codecs);
        ASSERT_FALSE(clip.isEmpty());
        const fc::Clicks file = fc::clicksOf(clip);
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        ASSERT_EQ(file.bursts.size(), 2u);
        auto medias = LMMediaSource::mediaWithPath(clip)->createMedias();
        ASSERT_EQ(medias.size(), 2u);
        LMFFMedia& sound = *medias.back();
        ASSERT_TRUE(sound.hasAudio());
        for (const double at : seeks) {
            // The next click after the seek, on the media's time line (which starts at
            // the file's first picture).
            const size_t k = at < 1.0 ? 0 : 1;
            const double wanted = file.burstFromStartMs(k) / 1000.0;
            sound.seek(fftime(std::llround(at * 1000000.0)));
            const std::vector<float> left = readLeft(sound, wanted - at + 0.4);
            const double got
                = at + fc::burstCentre(left, 0.0, kOutputRate, wanted - at - 0.2, wanted - at + 0.3);
            // Within a few samples: the resampler's filter has a centre half an input
            // sample off the one it states.
            EXPECT_NEAR((got - wanted) * 1000.0, 0.0, 0.1)
                << "ms late, read from " << at << " s (the click at " << wanted << " s)";
        }
    }
}
