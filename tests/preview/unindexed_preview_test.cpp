// The preview of a video clip from a recording without an index (a camcorder's .mts, a
// recorder's .ts) whose clock wraps, or which was joined from two recordings, or whose
// streams pause or pictures lie far apart: a seek anywhere, and play over the wrap or the
// join, show the picture of that time.

#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "preview/clip_show.h"
#include "preview/play_fakes.h"
#include "preview/real_project.h"
#include "support/clock_media.h"
#include "support/unindexed_media.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace previewtest;
namespace ux = fmtest::unindexed;
namespace cl = fmtest::clocks;

constexpr int kPart = 15;
constexpr float kTick = 1.0f / 30.0f;

TEST(UnindexedPreview, AWrappedClockAndAJoinedRecordingShowThePictureOfEachTime)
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
        std::vector<float> seeks;
        float playFrom; // played on from here for a second, over the wrap or the join
    };
    const Case cases[] = {
        {"wrapped", wrapped, kPart, 0, {12.5f, 2.3f, 10.1f, 9.7f, 14.2f}, 9.6f},
        {"joined", joined, 2.0 * kPart, kPart, {22.5f, 7.3f, 15.1f, 14.7f, 28.9f, 1.1f}, 14.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipShow show(c.path);
        EXPECT_NEAR(show.clip->videoLength(), c.length, 0.1);
        EXPECT_NEAR(show.blocks[0]->fSlideDuration_(), c.length, 0.1);
        for (const float t : c.seeks) {
            // A hair past the time, clear of a frame's boundary.
            const float at = t + 0.005f;
            const int got = show.shownAt(at);
            EXPECT_TRUE(ux::atItsPlace(got, at, c.partSeconds))
                << "at " << at << " s: " << got << ", not " << ux::frameShownAt(at, c.partSeconds);
        }
        std::string wrong;
        for (int k = 0; k < 30; ++k) {
            const float at = c.playFrom + 0.005f + static_cast<float>(k) * kTick;
            const int got = show.shownAt(at);
            if (!ux::atItsPlace(got, at, c.partSeconds)) {
                wrong += " " + std::to_string(at) + " s: " + std::to_string(got);
            }
        }
        EXPECT_TRUE(wrong.empty()) << "played from " << c.playFrom << " s, wrong at" << wrong;
    }
}

class PreviewClocks : public ::testing::TestWithParam<cl::Recording> { };

// A clip of a recording whose streams pause, whose clock starts again or jumps, or whose
// pictures lie far apart: the block lasts the recording, and the preview put at each time
// shows the picture of that time.
TEST_P(PreviewClocks, ThePreviewShowsThePictureOfEachTime)
{
    const cl::Recording& r = GetParam();
    const QString path = r.make();
    ASSERT_FALSE(path.isEmpty());
    ClipShow show(path);
    EXPECT_NEAR(show.clip->videoLength(), r.length, 0.15);
    EXPECT_NEAR(show.blocks[0]->fSlideDuration_(), r.length, 0.15);
    for (const double t : r.pictures) {
        EXPECT_EQ(show.shownAt(float(t)), r.frameAt(t)) << "at " << t << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PreviewClocks, ::testing::ValuesIn(cl::recordings()),
    [](const ::testing::TestParamInfo<cl::Recording>& info) { return std::string(info.param.name); });

} // namespace
