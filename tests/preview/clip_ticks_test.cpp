// The preview's ticks over a video clip from a play started half a second into it, and
// from 0.9 s in after the clip's movie was let go and opened again: the first frame and
// every one after it show the clip's picture at the tick's time (the last picture whose
// stored time is at or before it), at 30, 50 and 60 pictures a second, at a variable rate,
// on a clock that ticks once a picture (an AVI's 1/25), and from a start in a phone's gap
// before a key picture. The first picture was the one at 0.4 s (decoding on from the start
// stopped ten pictures in), and the next few at 50 and 60 pictures a second were still
// early.

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "preview/clip_show.h"
#include "preview/play_fakes.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace previewtest;
namespace nb = fmtest::numbered;

constexpr float kTick = 1.0f / 30.0f;

struct OpenLimit {
    OpenLimit(int count, std::chrono::milliseconds idle) { VideoDecoding::setOpenLimit(count, idle); }
    ~OpenLimit() { VideoDecoding::setOpenLimit(VideoDecoding::kOpenLimit, VideoDecoding::kIdleTime); }
};

} // namespace

TEST(ClipTicks, APlayStartedIntoAClipShowsThePictureOfEveryTick)
{
    struct Start {
        nb::Fraction at;
        bool reopened; // the clip's movie let go first
        int ticks = 24;
    };
    const std::vector<Start> usual {{nb::fraction(1, 2), false}, {nb::fraction(9, 10), true}};
    struct Source {
        nb::Clip clip;
        std::vector<Start> starts;
    };
    const Source sources[] = {{{QStringLiteral("60"), QStringLiteral("mp4"), 2.5}, usual},
        {{QStringLiteral("50"), QStringLiteral("mkv"), 2.5}, usual},
        {{QStringLiteral("30"), QStringLiteral("mov"), 2.5}, usual},
        {{QStringLiteral("30"), QStringLiteral("mp4"), 2.5, true}, usual},
        {nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi")), usual},
        // In the gap before the key picture: picture 126 is at 4.2 s, 128 at 4.275 s.
        {nb::phoneWithGap(), {{nb::fraction(213, 50), false, 16}}}};
    for (const Source& source : sources) {
        const QString path = nb::clip(source.clip);
        ASSERT_FALSE(path.isEmpty());
        const nb::PictureTimes times = nb::pictureTimes(path);
        ASSERT_TRUE(times.ok);
        const std::vector<int> numbers = nb::carriedNumbers(source.clip, times.pts.size());
        for (const Start& start : source.starts) {
            const float from = float(start.at.num) / float(start.at.den);
            SCOPED_TRACE(source.clip.name().toStdString() + " from " + std::to_string(from));
            ClipShow show(path);
            if (start.reopened) {
                // The clip's movie is let go after its first picture, and opened again (at
                // its start) by the play's first frame.
                const OpenLimit limit(0, std::chrono::milliseconds(0));
                show.play.seekPlayTime(0.0f);
                EXPECT_EQ(show.shown(), 0);
                const auto grabber = std::static_pointer_cast<PhotoLineItemVideo>(show.clip)->oVideoDecoder();
                ASSERT_TRUE(grabber);
                auto other = std::make_shared<VideoDecoding>();
                ASSERT_TRUE(other->loadMovieFromPath(path));
                EXPECT_FALSE(grabber->video()) << "the clip's movie was not let go";
            }
            show.play.seekPlayTime(from);
            std::string wrong;
            for (int k = 0; k < start.ticks; ++k) {
                const float t = from + static_cast<float>(k) * kTick;
                if (k > 0) {
                    show.play.flushNewThreadPlayImage(t);
                }
                const int got = show.shown();
                const int expected = numbers[size_t(times.shownAt(start.at + nb::fraction(k, 30)))];
                if (got != expected) {
                    wrong += " " + std::to_string(t) + " s: " + std::to_string(got) + " not "
                        + std::to_string(expected) + ";";
                }
            }
            EXPECT_TRUE(wrong.empty()) << "wrong at" << wrong;
        }
    }
}
