// A timeline frame that does not come back (a clip whose picture never comes) is named by
// what it shows, for the message of an export that cannot go on.

#include "Fenmoor/Source/Convert/TimelineOutputMovie.h"
#include "export/export_support.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString kClip = QStringLiteral("video 1 of the photo track, \u201ctwo.mkv\u201d");

// A timeline whose frames from 1 s on are drawn only once released.
class HeldTimeline : public TimelineConverterDelegate {
public:
    double videoDuration() override { return 3.0; }
    QImage getVideoImageAtTime(double) override
    {
        QImage frame(16, 16, QImage::Format_RGB32);
        frame.fill(Qt::black);
        return frame;
    }
    DeferredFrame getVideoFrameAtTime(double seconds) override
    {
        if (seconds < 1.0) {
            return deferred::ready(getVideoImageAtTime(seconds));
        }
        return [this] {
            while (!released.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return getVideoImageAtTime(0);
        };
    }
    MusicItems getMusicItemArrays() override { return {}; }
    QString clipAtTime(double seconds) override { return seconds >= 1.0 ? kClip : QString(); }

    std::atomic<bool> released {false};
};

} // namespace

TEST(AwaitedFrame, TheFrameThatHasNotComeBackIsNamedByItsClip)
{
    const auto timeline = std::make_shared<HeldTimeline>();
    const auto movie = std::make_shared<TimelineOutputMovie>(timeline, timeline->videoDuration());
    std::atomic<int> answered {0};
    const auto count = [&](const VCMovieImage::Ptr&) { answered.fetch_add(1); };
    EXPECT_TRUE(movie->awaitedFrameWords().isEmpty());
    movie->decodeImageAtTime(0, count, false);
    movie->decodeImageAtTime(1000000, count, false);
    ASSERT_TRUE(fmtest::pollUntil(
        [&] { return answered.load() == 1 && movie->awaitedFrameWords().contains(kClip); }));
    EXPECT_EQ(movie->awaitedFrameWords(), QStringLiteral("the frame at 1 s, of ") + kClip);
    timeline->released.store(true);
    ASSERT_TRUE(fmtest::pollUntil([&] { return answered.load() == 2; }));
    EXPECT_TRUE(movie->awaitedFrameWords().isEmpty());
}
