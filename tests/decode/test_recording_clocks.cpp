// One clock for a recording without an index: a stream that pauses while the others go on
// keeps its pause, parts joined byte for byte follow one another whatever their length,
// a clock that goes back joins on, and pictures far apart stay pictures. Each recording's
// length, its pictures at chosen times (sought to, and stepped over a join as the export
// steps) and each sound track's tone at chosen times.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/clock_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace cl = fmtest::clocks;

constexpr fftime kSecond = 1000000;

fftime micro(double seconds)
{
    return fftime(std::llround(seconds * double(kSecond)));
}

int pictureAt(LMFFMedia& video, double t)
{
    video.seek(micro(t));
    return decodetest::frameCode(video.videoFrameAtTime(micro(t)).get(), decodetest::kLongBits);
}

// The code each sound track's tone tells in the tenth of a second from t (-1: silence).
std::vector<int> tonesAt(LMFFMedia& audio, double t, const std::vector<int>& bases)
{
    const auto streams = audio.audios();
    constexpr int kFrames = 4410;
    std::vector<float> samples(size_t(kFrames) * 2 * streams.size(), 0.0f);
    audio.seek(micro(t));
    audio.readSample(samples, int(streams.size()), kFrames);
    std::vector<int> codes;
    for (size_t i = 0; i < streams.size() && i < bases.size(); ++i) {
        const int rate = streams[i]->audioOutputFormat().sample_rate;
        codes.push_back(cl::toneCode(std::span<const float>(samples).subspan(i * kFrames * 2, kFrames * 2), 2,
            rate > 0 ? rate : 44100, bases[i]));
    }
    return codes;
}

using cl::Recording;

class RecordingClocks : public ::testing::TestWithParam<Recording> { };

TEST_P(RecordingClocks, LastsItsLengthWithEachPictureAndSoundAtItsTime)
{
    const Recording& r = GetParam();
    const QString path = r.make();
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    EXPECT_NEAR(double(o.source->duration()) / kSecond, r.length, 0.15);
    EXPECT_NEAR(double(o.video->duration()) / kSecond, r.pictureLength, 0.15);
    // Pictures however far apart are pictures of their size.
    EXPECT_EQ(o.video->videoFormat().width, 320);
    EXPECT_EQ(o.video->videoFormat().height, 180);
    // Each sound track lasts to its end, its pauses kept.
    for (const LMFFMediaStream* sound : o.audio->audios()) {
        EXPECT_NEAR(double(av_rescale_q(sound->duration(), sound->timebase(), AV_TIME_BASE_Q)) / kSecond,
            r.length, 0.15)
            << "sound track " << sound->stream()->index;
    }
    for (const double t : r.pictures) {
        EXPECT_EQ(pictureAt(*o.video, t), r.frameAt(t)) << "at " << t << " s";
    }
    // Stepped as the export steps, from a seek.
    const double tick = 1.0 / 30.0;
    o.video->seek(micro(r.steppedFrom));
    for (int k = 0; k < 20; ++k) {
        const double t = r.steppedFrom + k * tick;
        EXPECT_EQ(decodetest::frameCode(o.video->videoFrameAtTime(micro(t)).get(), decodetest::kLongBits),
            r.frameAt(t))
            << "stepped to " << t << " s";
    }
    for (const double t : r.sounds) {
        EXPECT_EQ(tonesAt(*o.audio, t, r.bases), r.tonesAt(t + 0.05)) << "sound at " << t << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingClocks, ::testing::ValuesIn(cl::recordings()),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A broadcast multiplex carrying two services on clocks 3,000 s apart is one clip: the
// service of its best picture, with that service's picture and sound and its length.
TEST(RecordingClocks, AMultiplexOfTwoServicesIsTheServiceOfItsBestPicture)
{
    const QString path = cl::twoServices();
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    EXPECT_NEAR(double(o.source->duration()) / kSecond, 12.0, 0.15);
    EXPECT_NEAR(double(o.video->duration()) / kSecond, 12.0, 0.15);
    EXPECT_NEAR(double(o.audio->duration()) / kSecond, 12.0, 0.15);
    EXPECT_EQ(o.video->videos().size(), 1u);
    EXPECT_EQ(o.video->videoFormat().width, 320);
    for (const double t : {0.013, 5.013, 11.013}) {
        EXPECT_EQ(pictureAt(*o.video, t), cl::frameOf(t, 25)) << "at " << t << " s";
    }
    // The clip's sound, as the movie mixes it: the first service's alone.
    EXPECT_EQ(o.audio->audios().size(), 1u);
    for (const double t : {0.45, 6.45, 11.45}) {
        constexpr int kFrames = 4410;
        std::vector<float> mix(kFrames * 2, 0.0f);
        o.audio->seek(micro(t));
        o.audio->readSample(mix, kFrames);
        EXPECT_EQ(cl::toneCode(mix, 2, 44100, 300), cl::toneCodeAt(t + 0.05)) << "at " << t << " s";
    }
}

} // namespace
