// The movie player (segment bounds, volume, frame notices, the timer's end) and the
// shared audio data player (the mix of its sources).

#include "QuorvinMedia/audio/LMAudioDataPlayer.h"
#include "QuorvinMedia/movie/LMMoviePlayer.h"
#include "movie/movie_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Times count microseconds, so kSecond / 20 is 50000, or 0.05 s.
constexpr fftime kSecond = 1000000;

// Turns the event loop for about `ms` milliseconds, or until `until` holds.
template <class F> bool spin(int ms, F until)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (until()) {
            return true;
        }
    }
    // Checked once more after the deadline, which also covers a wait of 0 ms, where the loop body
    // does not run.
    return until();
}

void spin(int ms)
{
    // A condition that never holds makes the wait last its full time, as needed when a test
    // expects no further notice.
    spin(ms, [] { return false; });
}

// Counts the notices and takes the player's image when each one arrives, so a test can tell how
// many came and which frame the last one showed.
class CountingDelegate : public LMMoviePlayerDelegate {
public:
    int calls = 0;
    LMMovieImage::Ptr lastImage;
    void imageDidFlushInPlayer(LMMoviePlayer& player) override
    {
        ++calls;
        lastImage = player.currentMovieImage();
    }
};

LMSegmentMovie::Ptr clockSegment()
{
    auto segment = LMSegmentMovie::movieWithPath(movietest::clockMovie());
    // ASSERT_NE cannot be used in a function that returns a value, so callers repeat the check
    // with it before using the pointer.
    EXPECT_NE(segment, nullptr);
    return segment;
}

} // namespace

TEST(LMMoviePlayer, OnlyTheLastPlayerStartedPlays)
{
    auto segment = clockSegment();
    ASSERT_NE(segment, nullptr);
    LMMoviePlayer first;
    LMMoviePlayer second;
    EXPECT_NE(first.player_id(), second.player_id());
    // Both players share one segment and so one movie; the movie's own play state cannot tell
    // which of them is playing.
    first.setSegmentMovie(segment);
    second.setSegmentMovie(segment);
    first.play();
    ASSERT_TRUE(segment->ffmovie()->isPlay()) << "no audio device (SDL dummy driver expected)";
    EXPECT_TRUE(first.isPlay());
    EXPECT_FALSE(second.isPlay());
    second.play();
    EXPECT_FALSE(first.isPlay()); // although the movie plays
    EXPECT_TRUE(second.isPlay());
    second.pause();
    EXPECT_FALSE(second.isPlay());
    EXPECT_TRUE(second.need_update());
}

TEST(LMMoviePlayer, KeepsPlaybackInsideTheSegment)
{
    auto segment = clockSegment();
    ASSERT_NE(segment, nullptr);
    segment->setStart(2 * kSecond);
    segment->setStop(5 * kSecond);
    LMMoviePlayer player;
    player.setSegmentMovie(segment);
    player.setIsApplyEffect(true);
    struct Case {
        fftime at;
        fftime expected;
    };
    // The two early cases lie on either side of the tolerance before the start: 1950000 stays,
    // while 1800000 becomes 2000000.
    const Case withEffect[] = {
        {2 * kSecond - kSecond / 20, 2 * kSecond - kSecond / 20}, // 0.05 s early: left alone
        {2 * kSecond - kSecond / 5, 2 * kSecond}, // 0.2 s early: to the start
        {3 * kSecond, 3 * kSecond}, {5 * kSecond + kSecond / 2, 2 * kSecond}, // past the stop: to the start
    };
    for (const Case& c : withEffect) {
        segment->ffmovie()->setCurrentTime(c.at);
        player.updatePlayerPlaySegment();
        EXPECT_EQ(player.currentTime(), c.expected) << c.at;
    }
    // Without effects only the movie's own end counts.
    player.setIsApplyEffect(false);
    // 6 s is past the segment's stop at 5 s but inside the 11 s clip, so the clock stays.
    segment->ffmovie()->setCurrentTime(6 * kSecond);
    player.updatePlayerPlaySegment();
    EXPECT_EQ(player.currentTime(), 6 * kSecond);
    // Past the movie's end the clock returns to 0, not to the segment's start at 2 s.
    segment->ffmovie()->setCurrentTime(segment->ffmovie()->duration() + kSecond);
    player.updatePlayerPlaySegment();
    EXPECT_EQ(player.currentTime(), 0);
}

TEST(LMMoviePlayer, VolumeFollowsTheEnvelopeWithinZeroToOne)
{
    auto segment = clockSegment();
    ASSERT_NE(segment, nullptr);
    segment->setStop(10 * kSecond);
    LMMoviePlayer player;
    player.setSegmentMovie(segment);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double gain;
        double expected;
    };
    // NaN needs its own case: comparisons with it are false, so a plain clamp could let it
    // through.
    const Case cases[] = {{0.5, 0.5}, {3.0, 1.0}, {-2.0, 0.0}, {nan, 0.0}};
    player.setIsApplyEffect(true);
    for (const Case& c : cases) {
        // Equal gains at both ends keep the envelope flat, so the value at 1 s does not depend on
        // interpolation.
        segment->setAudioFades({LMSegmentMovieFade::create(0, 10 * kSecond, c.gain, c.gain)});
        segment->ffmovie()->setCurrentTime(kSecond);
        player.updatePlayerVolume();
        EXPECT_NEAR(segment->ffmovie()->playVolume(), c.expected, 1e-6) << c.gain;
    }
    // The last case left the volume at 0, so reading 1.0 now shows that it was really set again.
    player.setIsApplyEffect(false);
    player.updatePlayerVolume();
    EXPECT_DOUBLE_EQ(segment->ffmovie()->playVolume(), 1.0);
}

TEST(LMMoviePlayer, ManyFramesBeforeATurnGiveOneNotice)
{
    auto segment = clockSegment();
    ASSERT_NE(segment, nullptr);
    LMMoviePlayer player;
    CountingDelegate delegate;
    player.setSegmentMovie(segment);
    player.setDelegate(&delegate);
    player.updateCurrentImage(); // the frame asked for by setting the segment
    ASSERT_TRUE(segment->ffmovie()->flushOperation());
    // Lets the first frame's notice arrive before the counter is cleared, so that it is not
    // counted with the ten below.
    spin(100, [&] { return delegate.calls > 0; });
    delegate.calls = 0;

    // Ten frames decoded while the GUI thread does not turn its loop.
    const LMFFMovie::Ptr movie = segment->ffmovie();
    for (int frame = 1; frame <= 10; ++frame) {
        // The clip has 10 frames a second, so step 3 seeks to 300000 and shows frame 3.
        movie->setCurrentTime(frame * kSecond / 10);
        player.updateCurrentImage();
        // Waits for the decode without turning the event loop, so notices can only pile up or
        // merge.
        ASSERT_TRUE(movie->flushOperation());
    }
    EXPECT_EQ(delegate.calls, 0);
    // Runs the full 200 ms instead of stopping at the first notice, so that a second one would be
    // caught.
    spin(200);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(movietest::frameNumberOf(delegate.lastImage), 10); // the newest frame
}

TEST(LMMoviePlayer, NoTickAfterClearingOrDestruction)
{
    auto segment = clockSegment();
    ASSERT_NE(segment, nullptr);
    // Declared before the player, so it is destroyed after it and the pointer given to setDelegate
    // stays valid.
    CountingDelegate delegate;
    LMMoviePlayer player;
    player.setDelegate(&delegate);
    player.setSegmentMovie(segment);
    // Silence after clearing proves something only if notices were arriving before it.
    ASSERT_TRUE(spin(1000, [&] { return delegate.calls > 0; })); // the timer ticks
    player.clearPlayer();
    EXPECT_FALSE(player.timer()->isActive());
    EXPECT_EQ(player.segmentMovie(), nullptr);
    EXPECT_EQ(player.movie_image(), nullptr);
    delegate.calls = 0;
    player.need_update_image();
    spin(200);
    EXPECT_EQ(delegate.calls, 0);

    // A frame requested just before the player goes: its notice finds no player.
    auto doomed = std::make_unique<LMMoviePlayer>();
    doomed->setDelegate(&delegate);
    doomed->setSegmentMovie(segment);
    doomed->updateCurrentImage();
    // The decode has finished but the loop has not turned since, so the player is destroyed before
    // its notice can be handled here.
    ASSERT_TRUE(segment->ffmovie()->flushOperation());
    const int before = delegate.calls;
    doomed.reset();
    spin(200);
    EXPECT_EQ(delegate.calls, before);
}

namespace {

// Adds to the buffer instead of overwriting it, so the sum is right only if the player clears the
// buffer before asking its sources.
class ConstantSource : public LMAudioDataSource {
public:
    explicit ConstantSource(float value)
        : value_(value)
    { }
    // Atomic because the feed thread increments it while the test thread reads it.
    std::atomic<int> reads {0};
    void audioPlayerReadSample(LMAudioDataPlayer&, float* buffer, int32_t frames) override
    {
        ++reads;
        for (int32_t i = 0; i < frames * 2; ++i) {
            buffer[i] += value_;
        }
    }

private:
    float value_;
};

} // namespace

TEST(LMAudioDataPlayer, SourcesAreSummed)
{
    LMAudioDataPlayer& player = LMAudioDataPlayer::share();
    auto a = std::make_shared<ConstantSource>(0.6f);
    auto b = std::make_shared<ConstantSource>(0.6f);
    // Filled with 9 so that leftover content would show: without clearing, the first read would
    // give 9.6 instead of 0.6.
    std::vector<float> buffer(2 * 512, 9.0f);
    player.attachAudioSource(a);
    player.attachAudioSource(a); // once only
    EXPECT_EQ(player.audioSources()->size(), 1u);
    ASSERT_TRUE(player.readSample(buffer.data(), 512));
    EXPECT_FLOAT_EQ(buffer[7], 0.6f);
    player.attachAudioSource(b);
    // The buffer still holds 0.6 from the read before, so a missed clear would give 1.8; the
    // expected 1.2 also shows that the mix is not limited to 1.
    ASSERT_TRUE(player.readSample(buffer.data(), 512));
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](float v) { return std::fabs(v - 1.2f) < 1e-6f; }));

    // Playing, the graph asks for blocks and the sources are read on its feed thread.
    player.play();
    ASSERT_TRUE(player.isPlay()) << "no audio device (SDL dummy driver expected)";
    // The player is shared, so progress is measured from its present count, not from zero.
    const int64_t played = player.frames_played();
    EXPECT_TRUE(spin(2000, [&] { return player.frames_played() >= played + 4 * 2048; }));
    // One read of b came from the direct call above, so more than 2 means that playback made at
    // least two.
    EXPECT_GT(b->reads.load(), 2);

    player.removeAudioSource(a);
    player.pauseIfFree();
    EXPECT_TRUE(player.isPlay()); // b is still attached
    // Removing the last source leaves the shared player empty, and pauseIfFree can then stop it.
    player.removeAudioSource(b);
    player.pauseIfFree();
    EXPECT_FALSE(player.isPlay());
    EXPECT_TRUE(player.audioSources()->empty());
}
