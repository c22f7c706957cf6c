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
// service of its largest picture (listed second), with that service's picture and sound
// and its length.
TEST(RecordingClocks, AMultiplexOfTwoServicesIsTheServiceOfItsLargestPicture)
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
    // The clip's sound, as the movie mixes it: that service's alone.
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

namespace {

// The centre of the sound's energy between two times (seconds of the media), of one
// channel of interleaved stereo whose first frame lies at `start`; NaN when silent there.
double burstCentre(const std::vector<float>& stereo, int rate, double start, double from, double to)
{
    double energy = 0.0;
    double moment = 0.0;
    const auto first = size_t(std::max(0L, std::lround((from - start) * rate)));
    const auto last = std::min(stereo.size() / 2, size_t(std::max(0L, std::lround((to - start) * rate))));
    for (size_t i = first; i < last; ++i) {
        const double e = double(stereo[2 * i]) * stereo[2 * i];
        energy += e;
        moment += e * (start + double(i) / rate);
    }
    return energy > 0.0 ? moment / energy : NAN;
}

// Parts joined byte for byte, the second's clock 4,000 s behind the first's, each with two
// sound tracks whose second runs on past the part's last picture: read on over the join as
// the movie reads it, every track's bursts lie at their times on the file's one clock (the
// second part's from where its picture follows the first's), within a millisecond.
TEST(RecordingClocks, EverySoundTrackFollowsTheFilesClockOverAJoin)
{
    const QString path = cl::joinedTwoSoundsClockBack();
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    ASSERT_EQ(o.audio->audios().size(), 2u);
    EXPECT_NEAR(double(o.source->duration()) / kSecond, 20.0, 0.05);

    constexpr double kFrom = 8.0;
    constexpr int kBlock = 1024;
    const int rate = o.audio->audios().front()->audioOutputFormat().sample_rate;
    ASSERT_GT(rate, 0);
    std::vector<std::vector<float>> tracks(2);
    o.audio->seek(micro(kFrom));
    std::vector<float> block(size_t(kBlock) * 2 * 2);
    for (int read = 0; read < 5 * rate; read += kBlock) {
        std::fill(block.begin(), block.end(), 0.0f);
        ASSERT_TRUE(o.audio->readSample(block, 2, kBlock));
        for (size_t t = 0; t < 2; ++t) {
            tracks[t].insert(tracks[t].end(), block.begin() + long(t * kBlock * 2),
                block.begin() + long((t + 1) * kBlock * 2));
        }
    }
    // Bursts at each whole second of each part's own time, from 1 s; the second part
    // follows the first's 10 s of pictures.
    for (const double burst : {9.0, 11.0, 12.0}) {
        for (size_t t = 0; t < 2; ++t) {
            const double centre = burstCentre(tracks[t], rate, kFrom, burst - 0.3, burst + 0.3);
            EXPECT_NEAR((centre - burst - 0.010) * 1000.0, 0.0, 1.0)
                << "track " << t + 1 << ", the burst at " << burst << " s (ms late)";
        }
    }
}

} // namespace
