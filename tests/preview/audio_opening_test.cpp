// The preview's sound files open on a worker: a file whose read is held (a disk that stops
// answering) holds neither the window's thread nor the player's next file, and what the
// player was told while the file opened (the place, play or pause) reaches the movie when
// it comes.

#include "Fenmoor/Source/Play/AudioPlayControl.h"
#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"
#include "platform/foundation/Dispatch.h"
#include "preview/audio_fakes.h"
#include "preview/play_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace previewtest;
using OpenOn = AudioPlayMovie::OpenOn;

// Opens fake movies on whatever thread it is called; a path starting with "held" waits
// until let go, as a read of a disk that stops answering does. Shared with the worker, so
// a job still held when a test ends finds it alive.
struct HeldFiles {
    std::atomic<bool> held {true};
    std::atomic<int> holding {0};
    std::atomic<int> opens {0};
    std::atomic<bool> openedOnTheGuiThread {false};

    static AudioPlayMovie::Opener opener(const std::shared_ptr<HeldFiles>& files)
    {
        return [files](const QString& path) -> AudioPlayMovie::Ptr {
            if (fm::dispatch::isMainThread()) {
                files->openedOnTheGuiThread.store(true);
            }
            ++files->opens;
            if (path.startsWith(QStringLiteral("held"))) {
                ++files->holding;
                while (files->held.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                --files->holding;
            }
            return std::make_shared<FakeAudioMovie>(path);
        };
    }
};

FakeAudioMovie* movieOf(const AudioPlayControl& player)
{
    return dynamic_cast<FakeAudioMovie*>(player.audio().get());
}

// The window's own timer keeps firing.
bool windowTurns()
{
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    return spinUntil([&] { return ticks >= 5; });
}

// The project opening's road: the preview seeks into a music clip while playing. The seek
// returns with the clip chosen and the file still held; the window turns; once the file
// opens, its sound starts where the pictures are by then, with the clip's trims and fades.
TEST(AudioOpening, AHeldFileHoldsNotTheWindowAndItsSoundStartsWhereThePicturesAreWhenItOpens)
{
    auto files = std::make_shared<HeldFiles>();
    FakeMusicTrack track;
    FakePlayState clock; // playing
    AudioTimeLinePlayControl player(HeldFiles::opener(files), OpenOn::Worker);
    player.setMusicLineViewController(&track);
    player.setDelegate(&clock);
    track.add({"held.m4a", 10, 40, 3, 15, 12, 1.0f, 2.0f, 0.8f});

    QElapsedTimer sinceTheSeek;
    sinceTheSeek.start();
    player.seekPlayTime(35.0f);
    EXPECT_EQ(player.currentMusicItem(), track.items[0]);
    const AudioPlayControl& sound = player.audioPlayControl();
    EXPECT_TRUE(sound.isOpening());
    EXPECT_EQ(sound.audio(), nullptr);
    EXPECT_TRUE(sound.isPlay()) << "it is to play once opened";
    EXPECT_NEAR(sound.playTime(), 4.1f, 1e-4f);
    ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 1; }));
    EXPECT_TRUE(windowTurns());
    // A tick inside the clip while the file opens neither loops nor opens again.
    player.flushPlaySource(35.1f);
    EXPECT_EQ(files->opens.load(), 1);
    EXPECT_TRUE(sound.isOpening());

    files->held.store(false);
    ASSERT_TRUE(spinUntil([&] { return !sound.isOpening(); }));
    const double heldFor = static_cast<double>(sinceTheSeek.nsecsElapsed()) / 1e9;
    FakeAudioMovie* movie = movieOf(sound);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->path, "held.m4a");
    EXPECT_TRUE(movie->playing);
    ASSERT_EQ(movie->seeks.size(), 1u);
    // 4.1 s into the file, and on by the time the open took (at least the 25 ms of the
    // window's ticks above, at most the time measured once it came).
    EXPECT_GE(movie->seeks[0], static_cast<fftime>((4.1 + 0.025) * kSecond));
    EXPECT_LE(movie->seeks[0], static_cast<fftime>((4.1 + heldFor) * kSecond) + 2);
    EXPECT_FALSE(movie->volumes.empty()) << "the fade's gain comes before the sound";
    EXPECT_NEAR(sound.trimLeft(), 3 * kSecond, 2);
    EXPECT_NEAR(sound.fadeOut(), 2 * kSecond, 2);
    EXPECT_FALSE(files->openedOnTheGuiThread.load());
}

// One open runs per player: a file asked for while another is held waits for it, and only
// the newest request's movie is used and heard of; a pause while opening starts the movie
// paused at exactly the place asked for; a stop drops what the open brings.
TEST(AudioOpening, OnlyTheNewestRequestIsUsedAndAStopDropsWhatAnOpenBrings)
{
    auto files = std::make_shared<HeldFiles>();
    AudioPlayControl player(HeldFiles::opener(files), OpenOn::Worker);
    std::vector<QString> heard;
    auto note = [&heard](const QString& name) {
        return [&heard, name](bool opened) {
            heard.push_back(name + (opened ? QStringLiteral(" opened") : QStringLiteral(" refused")));
        };
    };

    player.openFilePath(QStringLiteral("held-first.m4a"), note(QStringLiteral("first")));
    player.play();
    ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 1; }));
    player.openFilePath(QStringLiteral("second.m4a"), note(QStringLiteral("second")));
    player.openFilePath(QStringLiteral("third.m4a"), note(QStringLiteral("third")));
    player.setAudioPlayTime(7.0f);
    player.play();
    player.pause();
    EXPECT_TRUE(windowTurns());
    EXPECT_EQ(files->opens.load(), 1) << "a later file went to another worker beside the held one";
    EXPECT_FALSE(player.isPlay());

    files->held.store(false);
    ASSERT_TRUE(spinUntil([&] { return !player.isOpening(); }));
    FakeAudioMovie* movie = movieOf(player);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->path, "third.m4a");
    EXPECT_EQ(files->opens.load(), 2) << "the first and the third: the second was replaced while it waited";
    EXPECT_FALSE(movie->playing);
    ASSERT_EQ(movie->seeks.size(), 1u);
    EXPECT_NEAR(movie->seeks[0], 7 * kSecond, 2);
    EXPECT_EQ(heard, std::vector<QString> {QStringLiteral("third opened")});

    // A stop while a file opens: nothing comes, nothing is heard.
    files->held.store(true);
    player.openFilePath(QStringLiteral("held-fourth.m4a"), note(QStringLiteral("fourth")));
    player.play();
    ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 1; }));
    player.stop();
    EXPECT_FALSE(player.isOpening());
    EXPECT_FALSE(player.isPlay());
    files->held.store(false);
    ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 0 && fm::dispatch::globalQueueIdle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(player.audio(), nullptr);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_FALSE(files->openedOnTheGuiThread.load());
}

// A player let go while its file is held: the open's answer finds it gone and is dropped.
TEST(AudioOpening, APlayerLetGoWhileItsFileIsHeldLeavesNothingBehind)
{
    auto files = std::make_shared<HeldFiles>();
    bool heard = false;
    {
        AudioPlayControl player(HeldFiles::opener(files), OpenOn::Worker);
        player.openFilePath(QStringLiteral("held.m4a"), [&heard](bool) { heard = true; });
        ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 1; }));
    }
    files->held.store(false);
    ASSERT_TRUE(spinUntil([&] { return files->holding.load() == 0 && fm::dispatch::globalQueueIdle(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
}

} // namespace
