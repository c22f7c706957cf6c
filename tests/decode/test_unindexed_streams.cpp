// Streams without an index (MPEG transport and program streams): a grab at any time gives
// the picture shown then, by the key pictures the file's one measurement listed, and their
// clock runs on over a wrap or the join of two recordings.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMeasureStore.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/clock_media.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <QFile>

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

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnindexedStreams : public ::testing::TestWithParam<KeyCase> { };

// A grab just before a key picture, far from the one before it, is where a seek by any
// packet's time went wrong: 1.8 to 2.2 s early with 10 s between key pictures.
TEST_P(UnindexedStreams, AGrabAtAnyTimeGivesThePictureShownThen)
{
    const QString path = decodetest::unindexedClip(GetParam().clip);
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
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
        KeyCase {"ts_1080p_key_ten_seconds", {"mpegts", 250, 24, 1920, 1080}},
        // MPEG-2 with B-pictures, a key picture every 15 (a DVD's): most key pictures come
        // out of the demuxer without a time or a byte of their own.
        KeyCase {"ps_b_pictures", {"mpeg", 15, 24}}, KeyCase {"vob_b_pictures", {"vob", 15, 24}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// MPEG-2 with B-pictures in program streams (a .mpg, a DVD's VOB, and a title's second VOB
// file, which begins inside a group of pictures): most key pictures come out of the
// demuxer with no time or byte of their own. Every grab, from a seek anywhere, is the
// picture shown then, and so is every picture stepped on from it.
TEST(ProgramStreams, EveryGrabAndEveryStepGivesThePictureShownThen)
{
    struct Case {
        const char* name;
        QString path;
        QString whole; // the recording it is a part of (empty: itself)
    };
    const Case cases[] = {
        {"mpg", decodetest::unindexedClip({"mpeg", 15, 16}), {}},
        {"vob", decodetest::unindexedClip({"vob", 15, 16}), {}},
        {"disc_vob_second_half", fmtest::clocks::discVobSecondHalf(), fmtest::clocks::discVob()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        decodetest::OpenedFile o = decodetest::openFile(c.path);
        ASSERT_TRUE(o.video);
        // Frame n of the recording is shown from its first picture's time + n / 25 s.
        fftime first = o.video->start_time();
        if (!c.whole.isEmpty()) {
            const auto whole = LMMediaSource::mediaWithPath(c.whole);
            ASSERT_TRUE(whole->open());
            first = whole->start_time();
        }
        const auto frameShown = [&](fftime t) { return frameAt(t + o.video->start_time() - first); };
        // A part that begins inside a group of pictures shows its first picture that
        // decodes, the first key picture's, from its start: grabs from half a second on.
        const fftime from = c.whole.isEmpty() ? 5000 : kSecond / 2 + 5000;
        const fftime length = o.video->duration();
        ASSERT_GT(length, 4 * kSecond);
        std::string wrong;
        for (fftime t = from; t < length - kSecond / 4; t += 520000) {
            o.video->seek(t);
            const int code = decodetest::frameCode(o.video->videoFrameAtTime(t).get(), decodetest::kLongBits);
            if (code != frameShown(t)) {
                wrong += " " + std::to_string(double(t) / kSecond) + " s: " + std::to_string(code) + " not "
                    + std::to_string(frameShown(t)) + ";";
            }
        }
        EXPECT_TRUE(wrong.empty()) << "grabs:" << wrong;
        // Stepped on at the export's 30 pictures a second from a seek, over key pictures.
        for (const fftime start : {from + 1200000, length / 2 + 5000, length - 2 * kSecond}) {
            for (const auto& [t, code] : grab(*o.video, start, 24)) {
                EXPECT_EQ(code, frameShown(t))
                    << "stepped from " << double(start) / kSecond << " s to " << double(t) / kSecond << " s";
            }
        }
    }
}

// 64 KB of zeros 40 % into a 60 s transport stream with 10 s between key pictures (24 s
// in; the next key picture at 30 s): the demuxer finds no packet to go on from there and
// says so. The stream is measured to its end, and a grab after the damage gives the
// picture of its time (until the next key picture, as the decoder makes it of what it
// has), never the last one before the damage; from the next key picture on, the very
// picture.
TEST(DamagedStream, AGrabAfterADamagedStretchGivesThePictureOfItsTime)
{
    const QString path = fmtest::clocks::damagedAtPicture(
        QStringLiteral("clocks-damaged-v2.ts"), decodetest::unindexedClip({"mpegts", 250, 60}), 0.4);
    ASSERT_FALSE(path.isEmpty());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio);
    EXPECT_NEAR(double(o.source->duration()), 60.0 * kSecond, 0.2 * kSecond);
    EXPECT_NEAR(double(o.video->duration()), 60.0 * kSecond, 0.2 * kSecond);
    const LMFFMediaStream* stream = o.video->videoStream();
    ASSERT_TRUE(stream);
    // The time the picture shown was made for, local.
    const auto timeOf = [&](const ff::SharedFrame& frame) {
        return frame ? av_rescale_q(frame->pts, stream->timebase(), AV_TIME_BASE_Q) - o.video->start_time()
                     : fftime(-1);
    };
    for (const fftime t : {fftime(27505000), fftime(29905000), fftime(31005000), fftime(45005000)}) {
        o.video->seek(t);
        const ff::SharedFrame frame = o.video->videoFrameAtTime(t);
        EXPECT_EQ(frameAt(timeOf(frame) + 5000), frameAt(t)) << "at " << double(t) / kSecond << " s";
        if (t >= 30 * kSecond) {
            EXPECT_EQ(decodetest::frameCode(frame.get(), decodetest::kLongBits), frameAt(t))
                << "at " << double(t) / kSecond << " s";
        }
    }
    // Stepped on over the next key picture.
    for (const auto& [t, code] : grab(*o.video, 29605000, 24)) {
        if (t >= 30 * kSecond) {
            EXPECT_EQ(code, frameAt(t)) << "stepped to " << double(t) / kSecond << " s";
        }
    }
}

// 1 MB of random bytes over a low-rate recording takes some 40 s of it: the clock goes on
// over them, so what follows keeps its time (the clip whole, not taken for a join of
// parts), and the lost stretch is named as sound that did not decode, as a damaged MP3's
// is. A recording undamaged measures no damage, nor do parts joined byte for byte (whose
// seam the demuxer finds broken).
TEST(DamagedStream, AStretchLostToDamageKeepsItsTimeAndIsNamed)
{
    const QString path = fmtest::clocks::damagedStretch();
    ASSERT_FALSE(path.isEmpty());
    const fmtest::clocks::Lost lost = fmtest::clocks::damagedStretchLost();
    ASSERT_GT(lost.to - lost.from, 20.0);
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video && o.audio);
    EXPECT_NEAR(double(o.source->duration()) / kSecond, 120.0, 0.15);
    const std::shared_ptr<const LMFileMeasure> measure = o.source->measure();
    ASSERT_TRUE(measure);
    EXPECT_TRUE(measure->steps.empty());
    // Its stretch from where the data before it ends to where the data after it begins,
    // within the packets the damage cut into.
    ASSERT_EQ(measure->damaged.size(), 1u);
    EXPECT_NEAR(double(measure->damaged[0].from) / kSecond, lost.from, 1.0);
    EXPECT_NEAR(double(measure->damaged[0].to) / kSecond, lost.to, 0.5);
    // Kept on disk as found, for the next start.
    const std::optional<LMFileIdentity> id = lm_file_identity(QFile::encodeName(path).constData());
    ASSERT_TRUE(id);
    QFile entry(LMMeasureStore::entryPath(*id));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const auto kept = LMMeasureStore::decode(entry.readAll(), *id, LMMeasureStore::Tag::current());
    ASSERT_TRUE(kept && kept->damaged.size() == 1u);
    EXPECT_EQ(kept->damaged[0].from, measure->damaged[0].from);
    EXPECT_EQ(kept->damaged[0].to, measure->damaged[0].to);

    const auto seconds = [](double t) { return fftime(std::llround(t * double(kSecond))); };
    expectPictures(*o.video, seconds(lost.to + 2.0), 20);
    expectPictures(*o.video, seconds(110.0), 10);

    // Read over from before it to after it, as an export reads the clip's sound.
    o.audio->seek(seconds(lost.from - 3.0));
    std::vector<float> samples(4410 * 2);
    for (int i = 0; i < int(lost.to - lost.from + 6.0) * 10; ++i) {
        o.audio->readSample(samples, 4410);
    }
    const std::vector<LMFFMedia::Span> spans = o.audio->undecodedSpans();
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(double(spans.front().from) / kSecond, lost.from, 1.0);
    EXPECT_NEAR(double(spans.front().to) / kSecond, lost.to, 0.5);
    EXPECT_GT(loudnessAt(*o.audio, seconds(lost.to + 3.0)), 0.1);

    for (const QString& whole : {fmtest::clocks::lowRate(), fmtest::clocks::part("mpegts", 10),
             fmtest::clocks::joinedParts("mpegts", 10), fmtest::clocks::joinedParts("mpegts", 0.8),
             fmtest::clocks::clockGoesBack(), fmtest::clocks::joinedParts("mpeg", 4)}) {
        decodetest::OpenedFile w = decodetest::openFile(whole);
        ASSERT_TRUE(w.source && w.source->measure()) << whole.toStdString();
        EXPECT_TRUE(w.source->measure()->damaged.empty()) << whole.toStdString();
    }
}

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
        decodetest::OpenedFile o = decodetest::openFile(wrapped);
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
        decodetest::OpenedFile o = decodetest::openFile(joined);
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
