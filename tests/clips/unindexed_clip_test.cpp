// The frame grabber of a video clip over recordings without an index (a camcorder's .mts,
// a recorder's .ts): stepped from the start as the export steps it, and grabbed around a
// wrap of the clock, the join of two recordings and far from a key picture, every picture
// is the one shown at its time, and a joined recording is as long as both its parts.

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ux = fmtest::unindexed;

constexpr int kPart = 15; // seconds of the recording, or of each part of a joined one
constexpr double kTick = 1.0 / 30.0; // the export's frame time

struct Grab {
    double at;
    int expected;
    int got;
};

// Grabs `count` pictures one export tick apart from `from`; those that are not the
// picture shown at their time. A third of a frame after a frame boundary, so that no
// grab falls on one.
std::vector<Grab> wrongPictures(VideoDecoding& grabber, double from, int count, int partSeconds)
{
    std::vector<Grab> wrong;
    for (int k = 0; k < count; ++k) {
        const double t = from + k * kTick;
        const int got = ux::frameNumber(grabber.getSourceImageForTime(static_cast<float>(t)));
        const int expected = ux::frameShownAt(t, partSeconds);
        if (!ux::atItsPlace(got, t, partSeconds)) {
            wrong.push_back({t, expected, got});
        }
    }
    return wrong;
}

std::string describe(const std::vector<Grab>& wrong)
{
    std::string text = std::to_string(wrong.size()) + " wrong:";
    for (size_t i = 0; i < wrong.size() && i < 8; ++i) {
        text += " at " + std::to_string(wrong[i].at) + " s frame " + std::to_string(wrong[i].got) + " (not "
            + std::to_string(wrong[i].expected) + ")";
    }
    return text;
}

// The first grab time of a run of ticks from `seconds` that keeps clear of frame
// boundaries: 1/300 s past it, when `seconds` is a whole number of frames.
double clear(double seconds)
{
    return seconds + 1.0 / 300.0;
}

TEST(UnindexedClip, AWrappedClockAndAJoinedRecordingGiveEveryPictureAtItsPlace)
{
    const QString stream = ux::transportStream(kPart, 50);
    ASSERT_FALSE(stream.isEmpty());
    const ux::WrappedAndJoined files(stream);
    ASSERT_TRUE(files.made);
    const QString& wrapped = files.wrapped;
    const QString& joined = files.joined;

    struct Case {
        const char* name;
        QString path;
        double length;
        int partSeconds;
        std::vector<double> around; // grabs from a fresh seek to a little before each
    };
    const Case cases[] = {
        {"wrapped", wrapped, kPart, 0, {9.6, 3.0, 12.0, 9.9}},
        {"joined", joined, 2.0 * kPart, kPart, {14.6, 22.0, 7.0, 29.0, 14.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(VideoDecoding::loadVideoFromPath(c.path), c.length, 0.1);
        {
            // From the start to the end, as the export takes a clip's pictures.
            VideoDecoding grabber;
            ASSERT_TRUE(grabber.loadMovieFromPath(c.path));
            EXPECT_NEAR(grabber.videoLength(), c.length, 0.1);
            const int ticks = static_cast<int>((c.length - 0.4) / kTick);
            const auto wrong = wrongPictures(grabber, clear(0.0), ticks, c.partSeconds);
            EXPECT_TRUE(wrong.empty()) << describe(wrong);
            EXPECT_EQ(grabber.seekCount(), 0);
        }
        // Sought to (a second forward or any step back seeks), then stepped over the
        // wrap or the join and on; the last time comes back to it after later grabs.
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(c.path));
        for (const double from : c.around) {
            const auto wrong = wrongPictures(grabber, clear(from), 24, c.partSeconds);
            EXPECT_TRUE(wrong.empty()) << "from " << from << " s: " << describe(wrong);
        }
        EXPECT_GE(grabber.seekCount(), static_cast<int64_t>(c.around.size()));
    }
}

// 10 s between key pictures (a recorder's long groups of pictures): grabs from just
// before the key picture at 20 s, far from the one at 10 s, were taken up to 2 s early.
TEST(UnindexedClip, TenSecondsBetweenKeyPicturesGiveThePictureShownAtEachTime)
{
    const QString stream = ux::transportStream(30, 250);
    ASSERT_FALSE(stream.isEmpty());
    EXPECT_NEAR(VideoDecoding::loadVideoFromPath(stream), 30.0, 0.1);
    for (const double from : {19.9, 9.9, 29.0, 25.0, 15.0, 1.5}) {
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(stream));
        const auto wrong = wrongPictures(grabber, clear(from), 12, 0);
        EXPECT_TRUE(wrong.empty()) << "from " << from << " s: " << describe(wrong);
    }
}

} // namespace
