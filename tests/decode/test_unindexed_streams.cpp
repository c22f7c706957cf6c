// Streams without an index (MPEG transport and program streams): a grab at any time gives
// the picture shown then, by the key pictures the file's one measurement listed, and their
// clock runs on over a wrap or the join of two recordings.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr fftime kSecond = 1000000;
constexpr int kFps = 25;

// The frame shown at local time t of a 25 fps clip. The times asked about lie a few
// milliseconds inside a frame, never at its first microsecond (which a start time rounded
// to microseconds may put a tick early).
int frameAt(fftime t)
{
    return int(t * kFps / kSecond);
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
        if (media->hasVideo()) {
            o.video = media;
        } else if (media->hasAudio()) {
            o.audio = media;
        }
    }
    return o;
}

// The frame number of the picture a seek to t gives, and of those after it as a grabber
// steps through the clip at the export's 30 pictures a second.
std::vector<std::pair<fftime, int>> grab(LMFFMedia& media, fftime from, int steps)
{
    std::vector<std::pair<fftime, int>> got;
    media.seek(from);
    for (int k = 0; k < steps; ++k) {
        const fftime t = from + k * kSecond / 30;
        got.emplace_back(t, decodetest::frameCode(media.videoFrameAtTime(t).get(), decodetest::kLongBits));
    }
    return got;
}

void expectPictures(LMFFMedia& media, fftime from, int steps, int offsetFrames = 0)
{
    for (const auto& [t, code] : grab(media, from, steps)) {
        EXPECT_EQ(code, frameAt(t) - offsetFrames) << "at " << double(t) / kSecond << " s";
    }
}

// How loud the sound is from local time t on (root mean square of a tenth of a second).
double loudnessAt(LMFFMedia& media, fftime t)
{
    media.seek(t);
    constexpr int kFrames = 4800;
    std::vector<float> samples(kFrames * 2, 0.0f);
    media.readSample(samples, kFrames);
    double sum = 0.0;
    for (const float v : samples) {
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(samples.size()));
}

struct KeyCase {
    const char* name;
    decodetest::UnindexedClip clip;
};

class UnindexedStreams : public ::testing::TestWithParam<KeyCase> { };

// A grab just before a key picture, far from the one before it, is where a seek by any
// packet's time went wrong: 1.8 to 2.2 s early with 10 s between key pictures.
TEST_P(UnindexedStreams, AGrabAtAnyTimeGivesThePictureShownThen)
{
    const QString path = decodetest::unindexedClip(GetParam().clip);
    ASSERT_FALSE(path.isEmpty());
    Opened o = open(path);
    ASSERT_TRUE(o.video) << o.source->lastError().toStdString();
    const fftime length = fftime(GetParam().clip.seconds) * kSecond;
    EXPECT_NEAR(double(o.video->duration()), double(length), 0.2 * kSecond);
    const auto measure = o.source->measure();
    ASSERT_TRUE(measure);
    EXPECT_FALSE(measure->keys.empty());
    for (const fftime t : {fftime(5000), fftime(19905000), fftime(9945000), fftime(29905000), fftime(2005000),
             fftime(39905000), length - 2 * kSecond + 5000}) {
        if (t < length) {
            o.video->seek(t);
            const int code = decodetest::frameCode(o.video->videoFrameAtTime(t).get(), decodetest::kLongBits);
            EXPECT_EQ(code, frameAt(t)) << "at " << double(t) / kSecond << " s";
        }
    }
    // Stepping on from a time just before a key picture, as the export does.
    expectPictures(*o.video, std::min<fftime>(19905000, length - kSecond), 12);
    // Past the end of its pictures the last one stays.
    o.video->seek(length + 5 * kSecond);
    EXPECT_EQ(
        decodetest::frameCode(o.video->videoFrameAtTime(length + 5 * kSecond).get(), decodetest::kLongBits),
        GetParam().clip.seconds * kFps - 1);
}

INSTANTIATE_TEST_SUITE_P(KeyPicturesApart, UnindexedStreams,
    ::testing::Values(KeyCase {"ts_key_half_second", {"mpegts", 12, 30}},
        KeyCase {"ts_key_two_seconds", {"mpegts", 50, 30}},
        KeyCase {"ts_key_ten_seconds", {"mpegts", 250, 60}},
        KeyCase {"ts_1080p_key_ten_seconds", {"mpegts", 250, 24, 1920, 1080}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A clock that wraps 10 s in (as a broadcast's or camcorder's does every 26.5 hours), and
// a recording joined from two parts whose clocks each start again: every picture at its
// place, the whole length, the sound of each part.
TEST(UnindexedClock, AWrappedClockAndAJoinedRecordingGiveEveryPictureAtItsPlace)
{
    const QString clip = decodetest::unindexedClip({"mpegts", 250, 30});
    ASSERT_FALSE(clip.isEmpty());
    const fmtest::unindexed::WrappedAndJoined files(clip);
    ASSERT_TRUE(files.made);
    const QString& wrapped = files.wrapped;
    const QString& joined = files.joined;
    {
        SCOPED_TRACE("wrapped");
        Opened o = open(wrapped);
        ASSERT_TRUE(o.video && o.audio);
        EXPECT_NEAR(double(o.video->duration()), 30.0 * kSecond, 0.2 * kSecond);
        expectPictures(*o.video, 5000, 3);
        expectPictures(*o.video, 5005000, 3);
        expectPictures(*o.video, 9805000, 12); // over the wrap
        expectPictures(*o.video, 20005000, 3);
        EXPECT_GT(loudnessAt(*o.audio, 2 * kSecond), 0.02);
        EXPECT_GT(loudnessAt(*o.audio, 15 * kSecond), 0.02);
    }
    {
        SCOPED_TRACE("joined");
        Opened o = open(joined);
        ASSERT_TRUE(o.video && o.audio);
        EXPECT_NEAR(double(o.video->duration()), 60.0 * kSecond, 0.3 * kSecond);
        EXPECT_NEAR(double(o.source->duration()), 60.0 * kSecond, 0.3 * kSecond);
        expectPictures(*o.video, 10005000, 3);
        expectPictures(*o.video, 45005000, 3, 30 * kFps);
        expectPictures(*o.video, 59805000, 3, 30 * kFps);
        // Stepping over the join from the first part.
        const auto over = grab(*o.video, 29805000, 12);
        for (const auto& [t, code] : over) {
            EXPECT_EQ(code, t < 30 * kSecond ? frameAt(t) : frameAt(t) - 30 * kFps) << double(t) / kSecond;
        }
        EXPECT_GT(loudnessAt(*o.audio, 10 * kSecond), 0.02);
        EXPECT_GT(loudnessAt(*o.audio, 50 * kSecond), 0.02);
    }
}

} // namespace
