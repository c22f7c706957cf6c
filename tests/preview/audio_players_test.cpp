// The audio preview players against a fake engine movie: where a clip is loaded and
// looped, which gain the fades give, when a clip is dropped.

#include "Fenmoor/Source/Play/AudioPlayControl.h"
#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"
#include "preview/audio_fakes.h"
#include "preview/play_fakes.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace previewtest;

// Every ordered comparison with this value is false, so a guard such as `length <= 0` alone would
// let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Microseconds of a single-precision seconds value, as the player stores it; a tolerance
// of 2 µs absorbs the float rounding.
constexpr double kUs = 1e6;

// The order of members matters: the player is declared last and so destroyed first, while the
// opener, track and clock it was given still exist.
struct TrackFixture {
    FakeOpener files;
    FakeMusicTrack track;
    FakePlayState clock;
    AudioTimeLinePlayControl player {files.opener()};

    TrackFixture()
    {
        player.setMusicLineViewController(&track);
        player.setDelegate(&clock);
    }
};

// Timeline time -> file position (before the 0.1 s seek lead) for one clip.
TEST(AudioTimeLinePlayControl, FilePositionTable)
{
    struct Case {
        const char* name;
        ClipValues clip;
        float t;
        float position;
    };
    // With a length of 12 the segment repeats: 35 s is 25 s into the clip, 25 mod 12 leaves 1, and
    // the trim start of 3 makes 4. At 22 s the remainder is 0, so the position is back at 3, not
    // at 15. Without a usable length (zero, negative, not a number) there is no repeat: 30 s gives
    // 3 + 20 = 23, held to the trim end of 6.
    const Case cases[] = {
        {"second pass", {"a", 10, 40, 3, 15, 12}, 35.0f, 4.0f},
        {"clip start", {"a", 10, 40, 3, 15, 12}, 10.0f, 3.0f},
        {"first pass end", {"a", 10, 40, 3, 15, 12}, 21.5f, 14.5f},
        {"exactly one pass in", {"a", 10, 40, 3, 15, 12}, 22.0f, 3.0f},
        {"zero length plays on, up to the trim end", {"a", 10, 40, 3, 6, 0}, 12.0f, 5.0f},
        {"zero length clamped to the trim end", {"a", 10, 40, 3, 6, 0}, 30.0f, 6.0f},
        {"length not a number", {"a", 10, 40, 3, 6, kNaN}, 30.0f, 6.0f},
        {"negative length", {"a", 10, 40, 3, 6, -2}, 11.0f, 4.0f},
    };
    for (const Case& c : cases) {
        FakeMusicClip clip(c.clip);
        EXPECT_NEAR(AudioTimeLinePlayControl::filePositionForTime(clip, c.t), c.position, 1e-4) << c.name;
    }
}

TEST(AudioTimeLinePlayControl, SeekLoadsTheClipAtItsPositionPlusTheLeadAndStartsItWhenPlaying)
{
    TrackFixture f;
    // Ends before the sought time, so a player that simply took the first clip would open the
    // wrong path.
    f.track.add({"before", 0, 8, 0, 8, 8});
    f.track.add({"clip", 10, 40, 3, 15, 12, 1.0f, 2.0f, 0.8f});

    f.player.seekPlayTime(35.0f);
    ASSERT_EQ(f.files.opened.size(), 1u);
    FakeAudioMovie& movie = f.files.last();
    EXPECT_EQ(movie.path, "clip");
    ASSERT_EQ(movie.seeks.size(), 1u);
    // File position 4.0 as in the table above, plus the 0.1 s lead.
    EXPECT_NEAR(movie.seeks[0], 4.1 * kUs, 2);
    EXPECT_TRUE(movie.playing);
    EXPECT_EQ(f.player.currentMusicItem(), f.track.items[1]);
    // Trim and fades as engine times, the volume as given.
    const AudioPlayControl& p = f.player.audioPlayControl();
    EXPECT_NEAR(p.trimLeft(), 3 * kUs, 2);
    EXPECT_NEAR(p.trimRight(), 15 * kUs, 2);
    EXPECT_NEAR(p.fadeIn(), 1 * kUs, 2);
    EXPECT_NEAR(p.fadeOut(), 2 * kUs, 2);
    EXPECT_FLOAT_EQ(p.volume(), 0.8f);

    // A seek inside the same clip only moves it; paused, it is not started again.
    f.clock.state = 2;
    // Both the play state and the movie are paused: the first seek left the movie playing, and the
    // check below must see whether the second seek starts it again.
    movie.pause();
    f.player.seekPlayTime(12.0f);
    EXPECT_EQ(f.files.opened.size(), 1u);
    // 12 s is 2 s into the clip: 3 + 2 + 0.1 = 5.1.
    EXPECT_NEAR(movie.seeks.back(), 5.1 * kUs, 2);
    EXPECT_FALSE(movie.playing);
}

TEST(AudioTimeLinePlayControl, TicksLoopTheSegmentNearItsEnd)
{
    TrackFixture f;
    f.track.add({"clip", 10, 40, 3, 15, 12});
    f.player.seekPlayTime(35.0f);
    FakeAudioMovie& movie = f.files.last();
    const size_t seeks = movie.seeks.size();

    // The loop point is 3 + 12 - 0.1 = 14.9 s of the movie's own clock, so 14.85 must pass without
    // a seek and 14.95 must cause one.
    movie.clock = static_cast<fftime>(14.85 * kUs);
    f.player.flushPlaySource(36.0f);
    EXPECT_EQ(movie.seeks.size(), seeks) << "still before 3 + 12 - 0.1";

    movie.clock = static_cast<fftime>(14.95 * kUs);
    f.player.flushPlaySource(36.1f);
    ASSERT_EQ(movie.seeks.size(), seeks + 1);
    // Looping returns to the trim start plus the lead. The tick's own time, 36.1 s, would map to
    // 5.1 in the file, so the movie's clock decides here and not the timeline.
    EXPECT_NEAR(movie.seeks.back(), 3.1 * kUs, 2);
    EXPECT_EQ(f.files.opened.size(), 1u);
}

TEST(AudioTimeLinePlayControl, ZeroLengthClipIsNeverLooped)
{
    TrackFixture f;
    f.track.add({"clip", 0, 30, 3, 6, 0});
    f.player.seekPlayTime(1.0f);
    FakeAudioMovie& movie = f.files.last();
    EXPECT_NEAR(movie.seeks.back(), 4.1 * kUs, 2);
    // With a length of 0 the loop point would come out as 3 + 0 - 0.1 = 2.9, which this clock is
    // already past. A player that did not exempt such clips would seek back on every tick.
    movie.clock = 5 * kSecond;
    f.player.flushPlaySource(2.0f);
    EXPECT_EQ(movie.seeks.size(), 1u);
}

TEST(AudioTimeLinePlayControl, GapKeepsTheClipUntilTheNextTickDropsItThenTheNextClipLoads)
{
    TrackFixture f;
    f.track.add({"one", 0, 10, 0, 10, 10});
    f.track.add({"two", 12, 20, 1, 9, 8});
    f.player.seekPlayTime(5.0f);
    // Held by its own pointer, because last() names the newest movie and will mean clip two's
    // after the second load.
    auto first = f.files.opened.back();
    ASSERT_TRUE(first->playing);

    f.player.seekPlayTime(11.0f);
    EXPECT_EQ(f.player.currentMusicItem(), f.track.items[0]) << "a seek into a gap touches nothing";
    EXPECT_TRUE(first->playing);

    // The same time as the seek above, but a tick: this is what pauses the movie and forgets the
    // clip.
    f.player.flushPlaySource(11.0f);
    EXPECT_FALSE(first->playing);
    EXPECT_EQ(f.player.currentMusicItem(), nullptr);
    EXPECT_EQ(f.files.opened.size(), 1u);

    f.player.flushPlaySource(12.5f);
    ASSERT_EQ(f.files.opened.size(), 2u);
    EXPECT_EQ(f.files.last().path, "two");
    // A tick can load a clip as well as a seek: 0.5 s into clip two, so 1 + 0.5 + 0.1 = 1.6.
    EXPECT_NEAR(f.files.last().seeks.back(), 1.6 * kUs, 2);
    EXPECT_TRUE(f.files.last().playing);

    f.player.stop();
    // The player has let its movie go by now, so the stop is read from the opener's list, which
    // still owns it.
    EXPECT_TRUE(f.files.last().stopped);
    EXPECT_EQ(f.player.currentMusicItem(), nullptr);
    EXPECT_EQ(f.player.audioPlayControl().audio(), nullptr);
}

TEST(AudioTimeLinePlayControl, WithoutDelegateOrTrackNothingPlays)
{
    FakeOpener files;
    AudioTimeLinePlayControl player(files.opener());
    player.seekPlayTime(1.0f);
    EXPECT_TRUE(files.opened.empty());
    FakeMusicTrack track;
    track.add({"clip", 0, 10, 0, 10, 10});
    player.setMusicLineViewController(&track);
    // Without a delegate the state reads 0, which does not count as playing: the seek below opens
    // the clip's movie but does not start it.
    EXPECT_EQ(player.playState(), 0);
    player.seekPlayTime(1.0f);
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_FALSE(files.last().playing);
}

TEST(AudioPlayControl, FadedVolumeTable)
{
    const fftime s = kSecond;
    struct Case {
        const char* name;
        float volume;
        // In seconds and may be fractional; the loop below converts it, while the trims and fades
        // are already engine times.
        double p;
        fftime trimLeft, trimRight, fadeIn, fadeOut;
        float expected;
    };
    // The fade-out gain is the time left to the trim end over the fade length: (20 - 19) / 2 =
    // 0.5. The clamp to 1 comes after the fade, since 1.5 * 0.5 stays 0.75 where clamping first
    // would give 0.5. In the overlap at 4.5 the fade-in alone would give 0.5 and the fade-out
    // gives 0.25; the result is the latter, not their product. At the trim end the gain is 0, but
    // past it no fade applies and the full volume returns.
    const Case cases[] = {
        {"half way through the fade-out", 1.0f, 19, 0, 20 * s, 0, 2 * s, 0.5f},
        {"half way through the fade-in", 1.0f, 4, 3 * s, 20 * s, 2 * s, 0, 0.5f},
        {"clip volume scales the fade", 0.8f, 4, 3 * s, 20 * s, 2 * s, 0, 0.4f},
        {"outside both windows", 0.7f, 10, 3 * s, 20 * s, 2 * s, 2 * s, 0.7f},
        {"1.5 is clamped to 1", 1.5f, 10, 3 * s, 20 * s, 2 * s, 2 * s, 1.0f},
        {"1.5 in a fade: 0.75", 1.5f, 19, 3 * s, 20 * s, 0, 2 * s, 0.75f},
        {"fade-out wins where both overlap", 1.0f, 4.5, 4 * s, 5 * s, 1 * s, 2 * s, 0.25f},
        {"fade lengths of 0 never fade", 1.0f, 3, 3 * s, 20 * s, 0, 0, 1.0f},
        {"at the trim end", 1.0f, 20, 3 * s, 20 * s, 2 * s, 2 * s, 0.0f},
        {"past the trim end", 1.0f, 21, 3 * s, 20 * s, 2 * s, 2 * s, 1.0f},
        {"negative volume", -0.5f, 10, 3 * s, 20 * s, 0, 0, 0.0f},
        {"volume not a number", kNaN, 10, 3 * s, 20 * s, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const auto p = static_cast<fftime>(c.p * kUs);
        EXPECT_NEAR(AudioPlayControl::fadedVolume(c.volume, p, c.trimLeft, c.trimRight, c.fadeIn, c.fadeOut),
            c.expected, 1e-6)
            << c.name;
    }
}

TEST(AudioPlayControl, SecondsToEngineTimeTruncatesAndRefusesNonsense)
{
    EXPECT_NEAR(AudioPlayControl::fftimeFromSeconds(4.1f), 4.1 * kUs, 1);
    EXPECT_EQ(AudioPlayControl::fftimeFromSeconds(-0.5f), -500000);
    EXPECT_EQ(AudioPlayControl::fftimeFromSeconds(kNaN), 0);
    // Converting a floating value outside the integer's range is undefined in C++, so values too
    // large either way must be held to the type's limits before the cast.
    EXPECT_EQ(AudioPlayControl::fftimeFromSeconds(std::numeric_limits<float>::infinity()),
        std::numeric_limits<fftime>::max());
    EXPECT_EQ(AudioPlayControl::fftimeFromSeconds(-1e30f), std::numeric_limits<fftime>::min());
}

class RecordingAudioDelegate : public AudioPlayControlDelegate {
public:
    void playTimeForAudio(double position, double length) override { reports.push_back({position, length}); }
    void playEndForAudio() override { ++ends; }
    std::vector<std::pair<double, double>> reports;
    int ends = 0;
};

// Opens with a player whose opener runs in place: what its `done` heard.
bool openInPlace(AudioPlayControl& player, const QString& path)
{
    // Empty means no answer yet, which a plain bool could not tell from a refusal. The callback
    // writes to this local, so the helper suits only openers that answer before openFilePath
    // returns.
    std::optional<bool> heard;
    player.openFilePath(path, [&heard](bool opened) { heard = opened; });
    EXPECT_TRUE(heard.has_value()) << "an opener run in place answered later";
    return heard.value_or(false);
}

TEST(AudioPlayControl, TimerAppliesTheFadeReportsAndPausesAtTheEnd)
{
    FakeOpener files;
    AudioPlayControl player(files.opener());
    RecordingAudioDelegate delegate;
    player.setDelegate(&delegate);
    ASSERT_TRUE(openInPlace(player, "tone"));
    FakeAudioMovie& movie = files.last();
    // Trim from 3 to 20 s, both fades 2 s, volume 1.5: the fades cover 3 to 5 s and 18 to 20 s.
    player.setTrimLeftTime(3.0f, 2.0f, 20.0f, 2.0f, 1.5f);

    player.setAudioPlayTime(4.0f);
    // Setting the place reports at once, before the timer has been started; the length is the
    // fake's default of 60 s.
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_NEAR(delegate.reports[0].first, 4.0, 1e-5);
    EXPECT_NEAR(delegate.reports[0].second, 60.0, 1e-5);

    // The gain is set before the sound starts: half of 1.5 in the fade-in.
    player.play();
    ASSERT_FALSE(movie.volumes.empty());
    EXPECT_NEAR(movie.volumes.back(), 0.75, 1e-6);
    EXPECT_TRUE(player.timerActive());

    movie.clock = 19 * kSecond;
    // Counted before the event loop turns, so the wait ends only on a report made after the clock
    // was moved to 19 s.
    const size_t reports = delegate.reports.size();
    ASSERT_TRUE(spinUntil([&] { return delegate.reports.size() > reports; }));
    EXPECT_NEAR(movie.volumes.back(), 0.75, 1e-6);
    EXPECT_NEAR(delegate.reports.back().first, 19.0, 1e-5);

    // Outside both fades the volume of 1.5 is clamped to exactly 1.0, so the exact comparison
    // below can be met.
    movie.clock = 10 * kSecond;
    ASSERT_TRUE(spinUntil([&] { return movie.volumes.back() == 1.0; }));

    // Past the movie's 60 s, so the next timer tick has to announce the end, pause the movie and
    // stop the timer.
    movie.clock = 61 * kSecond;
    ASSERT_TRUE(spinUntil([&] { return delegate.ends == 1; }));
    EXPECT_FALSE(movie.playing);
    EXPECT_FALSE(player.timerActive());
}

TEST(AudioPlayControl, WithoutAMovieWithSoundEveryCallIsHarmless)
{
    FakeOpener files;
    files.silent = {"picture"};
    files.missing = {"gone"};
    AudioPlayControl player(files.opener());
    RecordingAudioDelegate delegate;
    player.setDelegate(&delegate);
    // This file does open, but its movie has no sound; the player refuses it just as it does the
    // one that cannot be opened.
    EXPECT_FALSE(openInPlace(player, "picture"));
    EXPECT_FALSE(openInPlace(player, "gone"));
    EXPECT_EQ(player.audio(), nullptr);
    player.setAudioPlayTime(3.0f);
    player.play();
    player.pause();
    // Called directly, since without a movie the timer is not running to call it.
    player.timerUpdateImageMethod();
    EXPECT_FALSE(player.isPlay());
    EXPECT_FALSE(player.timerActive());
    EXPECT_EQ(player.playTime(), 0.0f);
    EXPECT_EQ(player.audioLength(), 0.0f);
    EXPECT_TRUE(delegate.reports.empty());
    // The static query answers -1 where there is no sound, unlike audioLength() above, which is 0
    // for a player without a movie.
    EXPECT_EQ(AudioPlayControl::getAudioLength("picture", files.opener()), -1.0f);
    EXPECT_EQ(AudioPlayControl::getAudioLength("gone", files.opener()), -1.0f);
    EXPECT_FLOAT_EQ(AudioPlayControl::getAudioLength("tone", files.opener()), 60.0f);
}

// The real engine: a picture has no sound, a tone has its length.
TEST(AudioPlayControl, EngineAudioLengthOfAPictureAndATone)
{
    fmtest::TempDir dir;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.file("picture.png")));
    EXPECT_EQ(AudioPlayControl::getAudioLength(dir.file("picture.png")), -1.0f);
    // Never created, so a path that does not exist gives the same -1 as a picture.
    EXPECT_EQ(AudioPlayControl::getAudioLength(dir.file("none.wav")), -1.0f);

    const QString tone = fmtest::cachedFixture(
        "preview-tone-2s.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"});
    // Stops here if the tone could not be made, so that a missing fixture does not show up as a
    // wrong length.
    ASSERT_FALSE(tone.isEmpty());
    EXPECT_NEAR(AudioPlayControl::getAudioLength(tone), 2.0f, 0.05f);
}

} // namespace
