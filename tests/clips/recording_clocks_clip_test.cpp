// The frame grabber of a video clip over recordings whose streams pause, whose clock
// starts again or jumps, or whose pictures lie far apart: the clip lasts the recording,
// and each picture grabbed, sought to or stepped to as the export steps, is the one shown
// at its time.

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "support/clock_media.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace cl = fmtest::clocks;

class ClipClocks : public ::testing::TestWithParam<cl::Recording> { };

TEST_P(ClipClocks, TheClipLastsTheRecordingWithEachPictureAtItsTime)
{
    const cl::Recording& r = GetParam();
    const QString path = r.make();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NEAR(VideoDecoding::loadVideoFromPath(path), r.length, 0.15);
    VideoDecoding grabber;
    ASSERT_TRUE(grabber.loadMovieFromPath(path));
    EXPECT_NEAR(grabber.videoLength(), r.length, 0.15);
    // Each from a seek: backwards or far ahead of the grab before.
    for (const double t : r.pictures) {
        EXPECT_EQ(fmtest::unindexed::frameNumber(grabber.getSourceImageForTime(t)), r.frameAt(t))
            << "at " << t << " s";
    }
    std::string wrong;
    for (int k = 0; k < 20; ++k) {
        const double t = r.steppedFrom + k / 30.0;
        const int got = fmtest::unindexed::frameNumber(grabber.getSourceImageForTime(t));
        if (got != r.frameAt(t)) {
            wrong += " " + std::to_string(t) + " s: " + std::to_string(got) + " not "
                + std::to_string(r.frameAt(t)) + ";";
        }
    }
    EXPECT_TRUE(wrong.empty()) << "stepped:" << wrong;
}

INSTANTIATE_TEST_SUITE_P(Recordings, ClipClocks, ::testing::ValuesIn(cl::recordings()),
    [](const ::testing::TestParamInfo<cl::Recording>& info) { return std::string(info.param.name); });

} // namespace
