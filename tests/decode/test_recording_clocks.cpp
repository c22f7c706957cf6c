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

struct Opened {
    std::shared_ptr<LMMediaSource> source;
    std::shared_ptr<LMFFMedia> video;
    std::shared_ptr<LMFFMedia> audio;
};

Opened open(const QString& path)
{
    Opened o;
    o.source = LMMediaSource::mediaWithPath(path);
    if (!o.source->open()) {
        return o;
    }
    for (const auto& media : o.source->createMedias()) {
        (media->hasVideo() ? o.video : o.audio) = media;
    }
    return o;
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

struct Recording {
    const char* name;
    std::function<QString()> make;
    double length; // seconds the recording lasts
    double pictureLength; // seconds its pictures last, from the first
    int fps;
    // The frame number of the picture shown at local time t.
    std::function<int(double)> frameAt;
    std::vector<double> pictures; // times a grab is checked at, each from a seek
    double steppedFrom; // a run of grabs 1/30 s apart from here (over a join or a pause)
    std::vector<int> bases; // each sound track's tone
    // The code each track tells at a time (-1: silent there).
    std::function<std::vector<int>(double)> tonesAt;
    std::vector<double> sounds; // times the sound is checked at
};

void PrintTo(const Recording& r, std::ostream* os)
{
    *os << r.name;
}

int frameOf(double t, int fps)
{
    return int(std::floor(t * fps + 1e-6));
}

// Parts of `seconds` at 30 fps one after the other, each from its first frame.
Recording joinedCase(const char* name, const QString& format, double seconds)
{
    const auto local = [seconds](double t) { return std::fmod(t + 1e-9, seconds); };
    return {name, [format, seconds] { return cl::joinedParts(format, seconds); }, 2 * seconds, 2 * seconds,
        30, [local](double t) { return frameOf(local(t), 30); },
        {seconds * 0.5 + 0.011, seconds * 1.5 + 0.011, seconds + 0.011, seconds * 2 - 0.289}, seconds - 0.289,
        {300}, [local](double t) { return std::vector<int> {cl::toneCodeAt(local(t))}; },
        {seconds * 0.5 + 0.2, seconds * 1.5 + 0.2}};
}

std::vector<Recording> recordings()
{
    const auto continuous = [](double t) { return frameOf(t, 25); };
    const auto tone = [](double t) { return cl::toneCodeAt(t); };
    return {
        {"sound_pause", cl::soundPause, 30, 30, 25, continuous, {5.013, 15.013, 25.013}, 22.813, {300},
            [=](double t) { return std::vector<int> {t >= 8 && t < 23 ? -1 : tone(t)}; },
            {5.45, 12.45, 20.45, 24.45, 28.45}},
        {"picture_pause", cl::picturePause, 30, 30, 25,
            // Its last picture before the pause, at 7.96 s, is shown until the next.
            [](double t) { return t >= 8 && t < 23 ? 199 : frameOf(t, 25); },
            {5.013, 12.013, 20.013, 23.013, 27.013}, 22.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 12.45, 20.45, 26.45}},
        {"second_sound_absent", cl::secondSoundAbsent, 50, 50, 25, continuous,
            {5.013, 15.013, 25.013, 35.013, 45.013, 49.013}, 19.813, {300, 1500},
            [=](double t) {
                const bool absent = (t >= 8 && t < 20) || (t >= 28 && t < 48);
                return std::vector<int> {tone(t), absent ? -1 : tone(t)};
            },
            {5.45, 10.45, 18.45, 24.45, 35.45, 45.45, 49.45}},
        {"stills_every_12_s", cl::stills, 40, 36.04, 25, [](double t) { return int(t / 12) * 300; },
            {5.013, 13.013, 30.013, 39.013}, 11.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 20.45, 38.45}},
        joinedCase("ts_joined_10_s", "mpegts", 10),
        joinedCase("ts_joined_4_s", "mpegts", 4),
        joinedCase("ts_joined_0_8_s", "mpegts", 0.8),
        joinedCase("ps_joined_10_s", "mpeg", 10),
        joinedCase("ps_joined_4_s", "mpeg", 4),
        joinedCase("ps_joined_0_8_s", "mpeg", 0.8),
        {"clock_goes_back", cl::clockGoesBack, 20, 20, 30,
            [](double t) { return frameOf(std::fmod(t, 10.0), 30); }, {5.011, 15.011, 10.011, 19.711}, 9.711,
            {300}, [=](double t) { return std::vector<int> {tone(std::fmod(t, 10.0))}; }, {5.45, 15.45}},
        {"clock_only_gap", cl::clockOnlyGap, 12, 12, 25,
            [](double t) { return frameOf(t < 6 ? t : t + 12, 25); }, {3.013, 7.013, 10.013}, 5.813, {300},
            [=](double t) { return std::vector<int> {tone(t < 6 ? t : t + 12)}; }, {3.45, 8.45, 11.45}},
    };
}

class RecordingClocks : public ::testing::TestWithParam<Recording> { };

TEST_P(RecordingClocks, LastsItsLengthWithEachPictureAndSoundAtItsTime)
{
    const Recording& r = GetParam();
    const QString path = r.make();
    ASSERT_FALSE(path.isEmpty());
    Opened o = open(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    EXPECT_NEAR(double(o.source->duration()) / kSecond, r.length, 0.15);
    EXPECT_NEAR(double(o.video->duration()) / kSecond, r.pictureLength, 0.15);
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

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingClocks, ::testing::ValuesIn(recordings()),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A broadcast multiplex carrying two services on clocks 3,000 s apart is one clip: the
// service of its best picture, with that service's picture and sound and its length.
TEST(RecordingClocks, AMultiplexOfTwoServicesIsTheServiceOfItsBestPicture)
{
    const QString path = cl::twoServices();
    ASSERT_FALSE(path.isEmpty());
    Opened o = open(path);
    ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
    EXPECT_NEAR(double(o.source->duration()) / kSecond, 12.0, 0.15);
    EXPECT_NEAR(double(o.video->duration()) / kSecond, 12.0, 0.15);
    EXPECT_NEAR(double(o.audio->duration()) / kSecond, 12.0, 0.15);
    EXPECT_EQ(o.video->videos().size(), 1u);
    EXPECT_EQ(o.video->videoFormat().width, 320);
    for (const double t : {0.013, 5.013, 11.013}) {
        EXPECT_EQ(pictureAt(*o.video, t), frameOf(t, 25)) << "at " << t << " s";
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
