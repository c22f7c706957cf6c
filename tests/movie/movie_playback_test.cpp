// Preview playback of a movie through SDL's dummy driver (paced like a device, no sound)
// and its disk driver (what was played lands in a file).

#include "QuorvinMedia/movie/LMFFMovie.h"
#include "movie/movie_fixtures.h"
#include "movie/tone_analysis.h"

#include <QFileInfo>
#include <SDL.h>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr fftime kSecond = 1000000;

LMFFMovie::Ptr movieOf(const QString& path)
{
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
    return movie;
}

// Ten seconds of play: the clock moves by exactly the audio the device took, and the
// frame decoded at the current time is the clock's frame.
TEST(MoviePlayback, ClockFollowsTheAudioPlayedAndFramesFollowTheClock)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->setCurrentTime(0);
    ASSERT_TRUE(movie->flushOperation());
    const auto graph = movie->audioOutputGraph();
    ASSERT_TRUE(graph);
    const uint64_t consumedBefore = graph->consumedFrames();
    movie->play();
    ASSERT_TRUE(movie->isPlay()) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

    int checked = 0;
    int wrong = 0;
    auto check = [&] {
        movie->decodeCurrentImageWithAction([&](const LMMovieImage::Ptr& image) {
            const int expected = static_cast<int>(movie->currentTime() * 10 / kSecond);
            const int shown = movietest::frameNumberOf(image);
            if (std::abs(shown - expected) > 1) {
                ++wrong;
                ADD_FAILURE() << "frame " << shown << " at clock frame " << expected;
            }
            ++checked;
        });
        return movie->currentTime() >= 10 * kSecond;
    };
    EXPECT_TRUE(fmtest::pollUntil(check));
    movie->pause();
    EXPECT_FALSE(movie->isPlay());
    ASSERT_TRUE(movie->flushOperation());

    const double consumed = static_cast<double>(graph->consumedFrames() - consumedBefore);
    const double oneBuffer = LMFFMovie::kPlayBlockFrames;
    EXPECT_NEAR(movie->currentTime() * 44100.0 / kSecond, consumed, oneBuffer);
    EXPECT_GE(consumed, 10 * 44100.0 - oneBuffer);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(wrong, 0);

    // Paused, the clock stands still.
    const fftime paused = movie->currentTime();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(movie->currentTime(), paused);
}

TEST(MoviePlayback, DiskDriverRecordsTheMoviesToneAtThePlayVolume)
{
    fmtest::TempDir dir;
    const QString file = dir.file("movie.raw");
    const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(file));
    {
        auto movie = movieOf(movietest::clockMovie());
        movie->setCurrentTime(1 * kSecond);
        ASSERT_TRUE(movie->flushOperation());
        movie->setPlayVolume(0.5);
        EXPECT_DOUBLE_EQ(movie->playVolume(), 0.5);
        movie->play();
        ASSERT_TRUE(movie->isPlay()) << SDL_GetError();
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        // Two seconds of sound reach the file.
        EXPECT_TRUE(fmtest::pollUntil([&] { return QFileInfo(file).size() >= 2 * 44100 * 8; }));
        movie->pause();
    }
    qputenv("SDL_AUDIODRIVER", oldDriver);
    const auto tone = movietest::measureTone(movietest::readFloatFile(file), 44100);
    EXPECT_GT(tone.seconds, 1.5);
    EXPECT_NEAR(tone.frequency, 440.0, 2.0);
    EXPECT_NEAR(tone.peak, 0.8 * 0.5, 0.01);
}

// Play, seek while playing, release the movie while its graph still asks for more.
TEST(MoviePlayback, SeekWhilePlayingAndReleaseWhilePlaying)
{
    auto movie = movieOf(movietest::clockMovie());
    movie->play();
    ASSERT_TRUE(movie->isPlay());
    std::this_thread::sleep_for(200ms);
    movie->setCurrentTime(6 * kSecond);
    EXPECT_LE(movie->currentTime(), 6 * kSecond);
    ASSERT_TRUE(movie->flushOperation());
    EXPECT_TRUE(fmtest::pollUntil([&] { return movie->currentTime() > 6 * kSecond + kSecond / 5; }));
    EXPECT_LT(movie->currentTime(), 9 * kSecond);
    std::weak_ptr<LMFFMovie> weak = movie;
    movie.reset();
    EXPECT_TRUE(fmtest::pollUntil([&] { return weak.expired(); }));
}

} // namespace
