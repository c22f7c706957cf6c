// The preview clock against fake tracks, a fake block player and a fake main window: the
// time reports, the newest-frame rule under a slow renderer, seeks, the audio players'
// calls, muting, and the export's frame road.

#include "Fenmoor/Source/Play/PlayControl.h"
#include "platform/foundation/SharedState.h"
#include "preview/audio_fakes.h"
#include "preview/play_fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace previewtest;

struct ClockFixture {
    QElapsedTimer clock;
    std::vector<std::shared_ptr<FakeBlock>> blocks {std::make_shared<FakeBlock>(1, 4.0f),
        std::make_shared<FakeBlock>(2, 4.0f), std::make_shared<FakeBlock>(3, 30.0f)};
    std::shared_ptr<FakeBlockPlayer> player = std::make_shared<FakeBlockPlayer>();
    FakeMainWindow window;
    FakeOpener files;
    FakeMusicTrack music;
    FakeMusicTrack videoSound;
    FakeMusicTrack voice;
    PlayControl play {player, files.opener()};

    ClockFixture()
    {
        clock.start();
        window.clock = &clock;
        play.setPhotoLineViewController(trackOf(blocks));
        play.setMusicLineViewController(&music);
        play.setPhotoMusicLineView(&videoSound);
        play.setRecordAudioLineViewController(&voice);
        play.setDelegate(&window);
    }
    ~ClockFixture()
    {
        play.pause();
        player->release();
        drainWorkQueue();
    }
    FrameCode lastShown()
    {
        const auto shown = window.shownCopy();
        return shown.empty() ? FrameCode {} : decodeFrame(shown.back());
    }
    // The timeline time of a render (the blocks lie end to end).
    float timelineSeconds(const FakeBlockPlayer::Render& render) const
    {
        float start = 0.0f;
        for (const auto& block : blocks) {
            if (block->id == render.block) {
                return start + render.seconds;
            }
            start += block->fSlideDuration_();
        }
        return -1.0f;
    }
};

// The test's clock and the play control's are both the monotonic clock; this covers the
// float the time is reported in.
constexpr double kClockSlack = 0.001;

TEST(PlayControl, TenSecondsOfPlayGiveTimeReportsThatTrackTheClock)
{
    ClockFixture f;
    int fired = 0;
    QObject::connect(&f.play.playTimer(), &QTimer::timeout, &f.play.playTimer(), [&fired] { ++fired; });
    const double startedAt = f.clock.nsecsElapsed() / 1e9;
    f.play.play();
    const double playingAt = f.clock.nsecsElapsed() / 1e9;
    EXPECT_EQ(f.play.playState(), PlayControl::kStatePlaying);
    ASSERT_TRUE(spinUntil([&] { return !f.window.times.empty() && f.window.times.back().seconds >= 10.0f; }));
    f.play.pause();
    const double pausedAt = f.clock.nsecsElapsed() / 1e9;
    EXPECT_EQ(f.play.playState(), PlayControl::kStatePaused);
    EXPECT_FALSE(f.play.timerActive());

    // Every tick of the timer reported its time and asked for its frame. The timer asks
    // for 1/30 s and never fires sooner; how many ticks a machine gives in a second is
    // the preview benchmark's figure, not this test's.
    const auto& times = f.window.times;
    EXPECT_EQ(times.size(), static_cast<size_t>(fired));
    EXPECT_EQ(f.play.frameRenderer().requestCount(), fired);
    EXPECT_EQ(f.play.playTimer().interval(), 1000 / 30);
    EXPECT_LE(fired, (pausedAt - startedAt) / (PlayControl::kTickIntervalMs / 1000.0) + 1.0);
    // Each report is the clock's time since play, read in its own tick: later than the
    // report before it (so never a time kept from an earlier tick), no later than the
    // moment it was reported, and the first one a whole tick after the start.
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times[0].seconds, 0.030);
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_LE(times[i].seconds, times[i].at - startedAt + kClockSlack) << "report " << i;
        if (i > 0) {
            EXPECT_GE(times[i].seconds, times[i - 1].at - playingAt - kClockSlack) << "report " << i;
            EXPECT_GT(times[i].seconds, times[i - 1].seconds) << "report " << i;
        }
    }
    EXPECT_FLOAT_EQ(f.play.playTime(), times.back().seconds);

    // Frames came back in time order, from the blocks under the times, the last one that
    // of the last time asked for; no request was rendered twice.
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_LE(f.play.frameRenderer().renderCount(), f.play.frameRenderer().requestCount());
    const auto shown = f.window.shownCopy();
    ASSERT_FALSE(shown.empty());
    float previous = -1.0f;
    int previousBlock = 0;
    for (const QImage& frame : shown) {
        const FrameCode code = decodeFrame(frame);
        ASSERT_GE(code.block, previousBlock);
        if (code.block == previousBlock) {
            // Ticks a busy machine fires back to back may fall on the same millisecond.
            EXPECT_GE(code.seconds, previous);
        }
        previous = code.seconds;
        previousBlock = code.block;
    }
    EXPECT_EQ(previousBlock, 3);
    EXPECT_NEAR(previous, f.play.playTime() - 8.0f, 0.001);
    // Paused, the clock reports nothing more.
    const size_t reports = times.size();
    spinFor(150);
    EXPECT_EQ(f.window.times.size(), reports);
    EXPECT_EQ(fired, static_cast<int>(reports));
}

// Each frame is held on the work thread until the GUI thread has ticked three more times:
// a slow frame, however slow the machine.
TEST(PlayControl, SlowFramesAreSkippedNeverQueuedAndTheNewestTimeIsRendered)
{
    ClockFixture f;
    f.player->hold();
    f.play.play();
    constexpr size_t kSlowFrames = 5;
    std::vector<float> newestWhenDone;
    for (size_t frame = 0; frame <= kSlowFrames; ++frame) {
        ASSERT_TRUE(spinUntil([&] { return f.player->rendersCopy().size() > frame; })) << "frame " << frame;
        // The GUI thread keeps ticking while the frame renders; each tick asks for a
        // newer frame.
        const size_t ticks = f.window.times.size();
        ASSERT_TRUE(spinUntil([&] { return f.window.times.size() >= ticks + 3; })) << "frame " << frame;
        if (frame == kSlowFrames) {
            f.play.pause();
        }
        newestWhenDone.push_back(f.window.times.back().seconds);
        f.player->letOneGo();
    }
    f.player->release();
    ASSERT_TRUE(drainWorkQueue());

    // The requests made while a frame rendered were folded into one render, of the
    // newest time when it began: nothing queued behind the slow frames, and after the
    // pause one render of the time the clock stopped at.
    const auto renders = f.player->rendersCopy();
    ASSERT_EQ(renders.size(), kSlowFrames + 2);
    EXPECT_GE(f.play.frameRenderer().requestCount(), static_cast<int>(3 * (kSlowFrames + 1)));
    for (size_t i = 1; i < renders.size(); ++i) {
        // (A time within a later block comes back as block start + seconds into it.)
        EXPECT_GE(f.timelineSeconds(renders[i]), newestWhenDone[i - 1] - 1e-4) << "render " << i;
    }
    EXPECT_NEAR(f.timelineSeconds(renders.back()), f.play.playTime(), 1e-4);
    // The frames shown are the rendered ones, the last one last.
    const FrameCode last = f.lastShown();
    EXPECT_EQ(last.block, renders.back().block);
    EXPECT_NEAR(last.seconds, renders.back().seconds, 0.001);
}

TEST(PlayControl, SeekReportsRendersTheBlockAndMovesThePlayers)
{
    ClockFixture f;
    f.music.add({"song", 0, 100, 2, 60, 58});
    f.voice.add({"voice", 5, 7, 0, 2, 2});
    f.play.seekPlayTime(5.5f);
    ASSERT_EQ(f.window.times.size(), 1u);
    EXPECT_FLOAT_EQ(f.window.times.back().seconds, 5.5f);
    EXPECT_FLOAT_EQ(f.play.playTime(), 5.5f);
    ASSERT_TRUE(drainWorkQueue());
    FrameCode code = f.lastShown();
    EXPECT_EQ(code.block, 2);
    EXPECT_FLOAT_EQ(code.seconds, 1.5f);
    auto setUps = f.player->setUpsCopy();
    ASSERT_EQ(setUps.size(), 1u);
    EXPECT_EQ(setUps[0].block, 2);
    EXPECT_EQ(setUps[0].previous, 1);
    EXPECT_FLOAT_EQ(setUps[0].seconds, 1.5f);
    // The music and voice-over players loaded their clips at the seek; nothing plays.
    ASSERT_EQ(f.files.opened.size(), 2u);
    EXPECT_NEAR(f.files.opened[0]->seeks.back(), 7.6 * kSecond, 2);
    EXPECT_NEAR(f.files.opened[1]->seeks.back(), 0.6 * kSecond, 2);
    EXPECT_FALSE(f.files.opened[0]->playing);

    // Within the same block no new set-up; the first block has no previous one.
    f.play.seekPlayTime(6.0f);
    f.play.seekPlayTime(1.0f);
    ASSERT_TRUE(drainWorkQueue());
    setUps = f.player->setUpsCopy();
    ASSERT_EQ(setUps.size(), 2u);
    EXPECT_EQ(setUps[1].block, 1);
    EXPECT_EQ(setUps[1].previous, -1);

    // clearPlay forgets the block: the next frame sets it up again.
    f.play.clearPlay();
    f.play.seekPlayTime(1.5f);
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(f.player->setUpsCopy().size(), 3u);

    // Beyond the last block the frame is null.
    f.play.seekPlayTime(50.0f);
    ASSERT_TRUE(drainWorkQueue());
    const auto shown = f.window.shownCopy();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().isNull());
}

TEST(PlayControl, PlayRestartsThePlayersAndPlayWhilePlayingContinuesFromTheLastTime)
{
    ClockFixture f;
    f.music.add({"song", 0, 100, 0, 60, 60});
    f.videoSound.add({"clip sound", 0, 4, 0, 4, 4});
    f.play.seekPlayTime(1.0f);
    f.play.play();
    // Each player was stopped, moved to the start time and started.
    ASSERT_EQ(f.files.opened.size(), 4u);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(f.files.opened[i]->playing);
        EXPECT_NEAR(f.files.opened[i]->seeks.back(), 1.1 * kSecond, 2);
    }
    EXPECT_TRUE(f.files.opened[0]->stopped);
    EXPECT_EQ(f.files.opened[2]->path, "clip sound") << "the video sound starts first";

    ASSERT_TRUE(spinUntil([&] { return f.window.times.back().seconds >= 1.3f; }));
    f.play.play();
    const float last = f.window.times.back().seconds;
    const size_t reports = f.window.times.size();
    ASSERT_TRUE(spinUntil([&] { return f.window.times.size() > reports; }));
    EXPECT_GE(f.window.times[reports].seconds, last);
    EXPECT_LT(f.window.times[reports].seconds, last + 0.3f);

    // Leaving the video sound's clip, a tick drops it.
    ASSERT_TRUE(spinUntil([&] { return f.window.times.back().seconds >= 1.5f; }));
    f.play.pause();
    for (const auto& movie : f.files.opened) {
        EXPECT_FALSE(movie->playing) << movie->path.toStdString();
    }
}

TEST(PlayControl, MutedPlayAndTicksLeaveThePlayersButPauseAndSeekReachThem)
{
    ClockFixture f;
    f.music.add({"song", 0, 100, 0, 60, 60});
    f.play.setAudioMute(true);
    f.play.play();
    ASSERT_TRUE(spinUntil([&] { return f.window.times.size() >= 3; }));
    EXPECT_TRUE(f.files.opened.empty());

    f.play.seekPlayTime(2.0f);
    ASSERT_EQ(f.files.opened.size(), 1u);
    EXPECT_TRUE(f.files.last().playing) << "a seek while playing starts the clip it loads";
    f.play.pause();
    EXPECT_FALSE(f.files.last().playing);
}

TEST(PlayControl, WithoutADelegateNoTimeIsReported)
{
    ClockFixture f;
    f.play.setDelegate(nullptr);
    f.play.seekPlayTime(3.0f);
    EXPECT_FLOAT_EQ(f.play.playTime(), 0.0f);
    EXPECT_TRUE(f.window.times.empty());
    // The frame is still made; its own frame is the answer without a delegate.
    EXPECT_FALSE(f.play.flushPlayImage(codedFrame(1, 1.0f)).isNull());
}

TEST(PlayControl, NoPreviewFramesWhileAnExportRuns)
{
    ClockFixture f;
    fm::SharedState::instance().g_isConverting = true;
    f.play.seekPlayTime(1.0f);
    const bool drained = drainWorkQueue();
    fm::SharedState::instance().g_isConverting = false;
    ASSERT_TRUE(drained);
    EXPECT_TRUE(f.player->rendersCopy().empty());
    EXPECT_TRUE(f.window.shownCopy().empty());
    EXPECT_EQ(f.window.times.size(), 1u);
}

// The export asks on the work thread and gets, through the delegate, the same frame the
// preview showed for that time.
TEST(PlayControl, ExportFrameEqualsThePreviewFrame)
{
    ClockFixture f;
    for (const float t : {0.5f, 5.25f, 9.0f}) {
        f.play.seekPlayTime(t);
        ASSERT_TRUE(drainWorkQueue());
        const QImage preview = f.window.shownCopy().back();
        auto exported = std::make_shared<QImage>();
        OperationThreadQueue::share().addOperationWithBlock(
            [&f, exported, t] { *exported = f.play.getVideoImageAtTime(t); });
        ASSERT_TRUE(drainWorkQueue());
        EXPECT_FLOAT_EQ(f.play.videoConvertedTime(), t);
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(*exported, preview) << "at " << t;
        std::lock_guard lock(f.window.mutex);
        ASSERT_FALSE(f.window.exported.empty());
        EXPECT_EQ(f.window.exported.back(), preview);
    }
}

// The overlay gets the rendered frame handed over, held nowhere else: laying the text
// over it then draws in place instead of copying the whole frame first.
TEST(PlayControl, TheOverlayGetsTheFrameUnshared)
{
    ClockFixture f;
    auto unshared = std::make_shared<std::atomic<int>>(0);
    auto overlaid = std::make_shared<std::atomic<int>>(0);
    f.play.setFrameOverlay([unshared, overlaid](QImage frame, float, bool) {
        ++*overlaid;
        *unshared += frame.isDetached() ? 1 : 0;
        return frame;
    });
    f.play.seekPlayTime(1.0f);
    ASSERT_TRUE(drainWorkQueue());
    ASSERT_EQ(overlaid->load(), 1);
    EXPECT_EQ(unshared->load(), 1);
    EXPECT_FALSE(f.window.shownCopy().empty());
}

// A play control destroyed while its frame is still rendering: the frame finishes on the
// work thread and is never delivered to the window that is gone.
TEST(PlayControl, DestroyedWhileAFrameRendersDeliversNothing)
{
    auto player = std::make_shared<FakeBlockPlayer>();
    player->hold();
    FakeMainWindow window;
    {
        PlayControl play(player);
        play.setPhotoLineViewController(trackOf<FakeBlock>({std::make_shared<FakeBlock>(1, 5.0f)}));
        play.setDelegate(&window);
        play.seekPlayTime(1.0f);
        ASSERT_TRUE(spinUntil([&] { return !player->rendersCopy().empty(); }));
    }
    player->release();
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(player->rendersCopy().size(), 1u);
    EXPECT_TRUE(window.shownCopy().empty());
}

// A play control closed, or destroyed, while the frame shown with the clock standing
// still renders: when the render ends, nothing is laid over it, and nothing is drawn
// ahead for the first frames of play behind it on the work thread (its owner, the window,
// is gone by then, and in a quitting program so is the application that draws text).
TEST(PlayControl, EndedWhileAStillFrameRendersLaysNothingOverAndDrawsNothingAhead)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        auto player = std::make_shared<FakeBlockPlayer>();
        player->hold();
        FakeMainWindow window;
        auto overlaid = std::make_shared<std::atomic<int>>(0);
        auto drawnAhead = std::make_shared<std::atomic<int>>(0);
        auto play = std::make_unique<PlayControl>(player);
        play->setPhotoLineViewController(trackOf<FakeBlock>({std::make_shared<FakeBlock>(1, 5.0f)}));
        play->setDelegate(&window);
        play->setFrameOverlay([overlaid](const QImage& frame, float, bool) {
            ++*overlaid;
            return frame;
        });
        play->setOverlayAhead([drawnAhead](float, bool) { ++*drawnAhead; });
        play->seekPlayTime(1.0f);
        ASSERT_TRUE(spinUntil([&] { return !player->rendersCopy().empty(); }));
        if (destroyed) {
            play.reset();
        } else {
            play->close();
        }
        player->release();
        ASSERT_TRUE(drainWorkQueue()); // the render
        ASSERT_TRUE(drainWorkQueue()); // what it queued behind itself
        EXPECT_EQ(player->rendersCopy().size(), 1u);
        EXPECT_EQ(overlaid->load(), 0);
        EXPECT_EQ(drawnAhead->load(), 0);
        EXPECT_TRUE(window.shownCopy().empty());
    }
}

} // namespace
