// Which picture a time shows, through the engine, for clocks and stamps the common clips
// do not have: an AVI's clock of 1/25 (MPEG-4 and Motion JPEG pictures) and QuickTime
// movies on 1/30 and 1/25, where a tick is a whole picture; a phone's movie on 1/600 at a
// variable rate, sought into the gap its dropped picture left just before a key picture;
// and a transport stream whose PES packets carry a time on every fifth picture only. Each
// is stepped at a show's 30 and 25 pictures a second from a seek, as an export steps. The
// picture due is worked out apart from the engine (numbered_media.h): the last one whose
// stored time, as ffprobe reads it, is at or before the time, in exact fractions.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/numbered_media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace nb = fmtest::numbered;

// A show's time, in the microseconds the engine is asked in (rounded to the nearest).
fftime micro(nb::Fraction t)
{
    return av_rescale_rnd(t.num, AV_TIME_BASE, t.den, AV_ROUND_NEAR_INF);
}

int numberOf(const ff::SharedFrame& frame)
{
    return frame && frame->data[0]
        ? nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height)
        : -1;
}

struct Case {
    const char* name;
    nb::Clip clip;
};

std::vector<Case> cases()
{
    return {{"avi_mpeg4_25", nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi"))},
        {"avi_mjpeg_25",
            nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi"), QStringLiteral("mjpeg"))},
        {"mov_clock_30", nb::onPictureClock(QStringLiteral("30"), QStringLiteral("mov"))},
        {"mov_clock_25", nb::onPictureClock(QStringLiteral("25"), QStringLiteral("mov"))},
        {"phone_mov_600", nb::phoneWithGap()}, {"ts_timed_every_fifth", nb::timedEveryFifth()},
        {"ts_timed_every_fifth_b", nb::timedEveryFifth(true)}};
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PictureClocks : public ::testing::TestWithParam<Case> { };

// Stepped at 30 and at 25 pictures a second from seeks at 0 and 1 s (and 2 s), as an
// export steps a clip.
TEST_P(PictureClocks, EveryStepShowsThePictureAtItsTime)
{
    const nb::Clip& clip = GetParam().clip;
    const QString path = nb::clip(clip);
    ASSERT_FALSE(path.isEmpty());
    const nb::PictureTimes times = nb::pictureTimesOf(clip);
    ASSERT_TRUE(times.ok);
    const std::vector<int> numbers = nb::carriedNumbers(clip, times.pts.size());
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video) << o.source->lastError().toStdString();
    for (const int fps : {30, 25}) {
        for (const int from : {0, 1, 2}) {
            std::string wrong;
            int wrongCount = 0;
            const nb::Fraction start = nb::fraction(from, 1);
            o.video->seek(micro(start));
            for (int k = 0; k < fps; ++k) {
                const nb::Fraction t = start + nb::fraction(k, fps);
                const int expected = numbers[size_t(times.shownAt(t))];
                const int got = numberOf(o.video->videoFrameAtTime(micro(t)));
                if (got != expected && ++wrongCount <= 8) {
                    wrong += " " + std::to_string(double(t.num) / double(t.den))
                        + " s: " + std::to_string(got) + " not " + std::to_string(expected) + ";";
                }
            }
            EXPECT_EQ(wrongCount, 0) << fps << " fps from " << from << " s:" << wrong;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, PictureClocks, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A phone's movie whose picture before a key picture was dropped: a seek to a time in the
// gap shows the picture before it (the key picture's decoding time comes before the time
// it is shown, and the container finds the key picture by it), as a seek just before it
// and just after the gap do.
TEST(PictureClocks, ASeekIntoAPhonesGapShowsThePictureBeforeIt)
{
    const nb::Clip clip = nb::phoneWithGap();
    const QString path = nb::clip(clip);
    ASSERT_FALSE(path.isEmpty());
    const nb::PictureTimes times = nb::pictureTimes(path);
    ASSERT_TRUE(times.ok);
    const std::vector<int> numbers = nb::carriedNumbers(clip, times.pts.size());
    // The pictures either side of the gap.
    const auto key = std::find(numbers.begin(), numbers.end(), clip.keyAfterDrop);
    ASSERT_TRUE(key != numbers.end() && key != numbers.begin());
    const size_t after = size_t(key - numbers.begin());
    const nb::Fraction tick = nb::fraction(times.tbNum, times.tbDen);
    const nb::Fraction before = tick * (times.pts[after - 1] - times.start);
    const nb::Fraction keyTime = tick * (times.pts[after] - times.start);
    decodetest::OpenedFile o = decodetest::openFile(path);
    ASSERT_TRUE(o.video) << o.source->lastError().toStdString();
    for (int part = 0; part <= 8; ++part) {
        // From the picture before to a millisecond past the key picture, in eighths.
        const nb::Fraction t
            = before + (keyTime - before + nb::fraction(1, 1000)) * part * nb::fraction(1, 8);
        const int expected = numbers[size_t(times.shownAt(t))];
        o.video->seek(micro(t));
        EXPECT_EQ(numberOf(o.video->videoFrameAtTime(micro(t))), expected)
            << "sought to " << double(t.num) / double(t.den) << " s";
    }
}

// The transport stream is what it says: most of its pictures carry no time.
TEST(PictureClocks, TheStreamStampedOnEveryFifthPictureLacksTheOthersTimes)
{
    const nb::Clip clip = nb::timedEveryFifth();
    const QString path = nb::clip(clip);
    ASSERT_FALSE(path.isEmpty());
    const nb::PictureTimes all = nb::pictureTimesOf(clip);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.pts.size(), 300u);
    EXPECT_EQ(nb::untimedPictures(path), 240);
}

} // namespace
