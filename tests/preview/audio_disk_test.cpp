// Two music clips with fades played through the real track player and SDL's disk driver:
// each clip's tone and its fade envelope land in the recorded sound.
//
// SDL reads its driver when the audio subsystem starts, so the playing runs in a child
// run of this executable with the disk driver in its environment. The disk driver
// truncates its file whenever a device opens; the child points it at a second file once
// the first clip has been dropped, so each clip's sound stays in a file of its own.

#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"
#include "movie/tone_analysis.h"
#include "preview/audio_fakes.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace previewtest;

constexpr int kRate = 44100;

QString toneFile(int frequency)
{
    const QString expr = QStringLiteral("0.8*sin(2*PI*%1*t)").arg(frequency);
    return fmtest::cachedFixture(QStringLiteral("preview-tone-%1.wav").arg(frequency),
        {"-f", "lavfi", "-i", QStringLiteral("aevalsrc='%1|%1':s=44100:d=5").arg(expr), "-c:a", "pcm_s16le"});
}

// Both clips: 2 s on the timeline over the segment 0.5 ... 3.5 s of their file, a 0.5 s
// fade-in and a 2 s fade-out. Played from 0.6 s (the seek lead), the gain climbs from
// 0.2 to 1 by 1.0 s, holds until 1.5 s, then falls, reaching about 0.45 when the clip
// ends on the timeline.
ClipValues clipOf(const QString& path, float start, float volume)
{
    return {path, start, start + 2.0f, 0.5f, 3.5f, 3.0f, 0.5f, 2.0f, volume};
}

// The child: plays the track for 4.45 s of timeline, ticking it like the preview clock,
// except that its clock is the clip's own sound while a clip plays and a tick's 1/30 s
// between clips: a machine too busy to play the sound in real time plays less of it in
// a second, never less of a clip.
// It tells the parent, for each clip, the positions in the file its sound went from and
// to (the movie's clock: the seek point and the sound the device has taken since).
TEST(PreviewAudioDisk, ChildPlaysTwoClips)
{
    const QByteArray second = qgetenv("PREVIEW_DISK_SECOND");
    if (second.isEmpty()) {
        GTEST_SKIP() << "run by PreviewAudioDisk.TwoClipsLeaveTheirTonesAndFades";
    }
    FakeMusicTrack track;
    track.add(clipOf(QString::fromLocal8Bit(qgetenv("PREVIEW_DISK_TONE1")), 0.0f, 1.0f));
    track.add(clipOf(QString::fromLocal8Bit(qgetenv("PREVIEW_DISK_TONE2")), 2.5f, 0.5f));
    FakePlayState state;
    AudioTimeLinePlayControl player;
    player.setMusicLineViewController(&track);
    player.setDelegate(&state);

    QElapsedTimer limit;
    limit.start();
    // A clip's file opens on a worker; its sound starts from where the clock is then.
    auto opened = [&] {
        while (player.audioPlayControl().isOpening() && limit.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return !player.audioPlayControl().isOpening();
    };
    // How long each clip's file took to open: its sound starts that much past the seek
    // point, where the pictures are by then.
    double openedIn = 0.0;
    QElapsedTimer opening;
    opening.start();
    player.stop();
    player.seekPlayTime(0.0f);
    player.play();
    ASSERT_TRUE(opened());
    // The clip playing, the timeline time and the file position it started from; the time
    // the open took counts until that position is read, which a busy machine may delay
    // while the sound goes on.
    std::shared_ptr<IMusicItemView> playing = player.currentMusicItem();
    float playingFrom = 0.0f;
    float positionFrom = player.audioPlayControl().playTime();
    openedIn = static_cast<double>(opening.nsecsElapsed()) / 1e9;
    ASSERT_TRUE(player.audioPlayControl().isPlay());
    bool switched = false;
    for (float t = 0.0f; t < 4.45f;) {
        ASSERT_LT(limit.elapsed(), 60000) << "the sound stopped coming, at " << t << " s";
        if (!switched && t > 2.0f && !player.currentMusicItem()) {
            qputenv("SDL_DISKAUDIOFILE", second);
            switched = true;
        }
        opening.start();
        player.flushPlaySource(t);
        if (player.currentMusicItem() != playing) {
            if (playing) {
                // Paused and still held: its clock stands where its sound ended.
                std::printf("clip %d played from %.4f to %.4f, opened in %.4f\n",
                    playing == track.items[0] ? 1 : 2, positionFrom, player.audioPlayControl().playTime(),
                    openedIn);
            }
            playing = player.currentMusicItem();
            playingFrom = t;
            ASSERT_TRUE(opened());
            positionFrom = player.audioPlayControl().playTime();
            openedIn = static_cast<double>(opening.nsecsElapsed()) / 1e9;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer nap;
        nap.start();
        while (nap.elapsed() < 33) {
            QCoreApplication::processEvents(
                QEventLoop::WaitForMoreEvents, 33 - static_cast<int>(nap.elapsed()));
        }
        t = playing ? playingFrom + (player.audioPlayControl().playTime() - positionFrom) : t + 1.0f / 30.0f;
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(player.currentMusicItem(), track.items[1]);
    player.audioPlayControl().pause();
    std::printf("clip 2 played from %.4f to %.4f, opened in %.4f\n", positionFrom,
        player.audioPlayControl().playTime(), openedIn);
    std::fflush(stdout);
    player.stop();
}

struct Played {
    double from = 0, to = 0, openedIn = 0;
};

// The file positions each clip's sound went from and to, as the child told them.
std::map<int, Played> playedIn(const QString& output)
{
    std::map<int, Played> played;
    static const QRegularExpression line(
        QStringLiteral("clip (\\d) played from ([0-9.]+) to ([0-9.]+), opened in ([0-9.]+)"));
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        played[m.captured(1).toInt()]
            = {m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()};
    }
    return played;
}

// The sound the device took, in the order it took it: the left channel from the first
// sounding frame to the last, without the silence the device was given where the sound
// ran dry (runs of four frames or more that are exactly zero, which a tone never holds).
std::vector<float> soundTaken(const QString& file)
{
    const std::vector<float> stereo = movietest::readFloatFile(file);
    const size_t frames = stereo.size() / 2;
    const auto silent = [&](size_t i) { return stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f; };
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(stereo[2 * i]) > 1e-3f) {
            first = std::min(first, i);
            last = i;
        }
    }
    std::vector<float> left;
    for (size_t i = first; i <= last && first < frames;) {
        size_t sounding = i;
        while (sounding <= last && silent(sounding)) {
            ++sounding;
        }
        if (sounding - i < 4) {
            for (size_t k = i; k < sounding; ++k) {
                left.push_back(stereo[2 * k]);
            }
        }
        if (sounding <= last) {
            left.push_back(stereo[2 * sounding]);
        }
        i = sounding + 1;
    }
    return left;
}

// The largest |sample| in [from, from + seconds) of the sound.
double peakIn(const std::vector<float>& left, double from, double seconds)
{
    const auto a = static_cast<size_t>(std::max(0.0, from) * kRate);
    const size_t b = std::min(left.size(), a + static_cast<size_t>(seconds * kRate));
    double peak = 0.0;
    for (size_t i = a; i < b; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(left[i])));
    }
    return peak;
}

// The gain of both clips' fade-in at a position of their file: none at the start of the
// segment (0.5 s), full 0.5 s later.
double fadeInGain(double position)
{
    return std::clamp((position - 0.5) / 0.5, 0.0, 1.0);
}

struct Envelope {
    double start = 0, plateau = 0, end = 0, beforeEnd = 0, seconds = 0, frequency = 0;
};

// How much of the start of the sound Envelope::start takes in.
constexpr double kStartSeconds = 0.08;

// The sound, its sample i coming from file position `from` + i / kRate.
Envelope envelopeOf(const std::vector<float>& left, double from)
{
    Envelope e;
    if (left.empty()) {
        return e;
    }
    e.seconds = static_cast<double>(left.size()) / kRate;
    std::vector<float> stereo;
    for (const float v : left) {
        stereo.insert(stereo.end(), {v, v});
    }
    e.frequency = movietest::measureTone(stereo, kRate).frequency;
    e.start = peakIn(left, 0.0, kStartSeconds);
    // Well inside the hold (file positions 1.0 ... 1.5 s).
    e.plateau = peakIn(left, 1.1 - from, 0.3);
    e.end = peakIn(left, e.seconds - 0.1, 0.1);
    e.beforeEnd = peakIn(left, e.seconds - 0.7, 0.1);
    return e;
}

TEST(PreviewAudioDisk, TwoClipsLeaveTheirTonesAndFades)
{
    const QString tone1 = toneFile(440);
    const QString tone2 = toneFile(660);
    ASSERT_FALSE(tone1.isEmpty());
    ASSERT_FALSE(tone2.isEmpty());
    fmtest::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", dir.file("first.raw"));
    env.insert("PREVIEW_DISK_SECOND", dir.file("second.raw"));
    env.insert("PREVIEW_DISK_TONE1", tone1);
    env.insert("PREVIEW_DISK_TONE2", tone2);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(), {"--gtest_filter=PreviewAudioDisk.ChildPlaysTwoClips"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    const std::map<int, Played> played = playedIn(output);
    ASSERT_EQ(played.size(), 2u) << output.toStdString();

    struct Expect {
        const char* name;
        QString file;
        Played played;
        double frequency;
        double level;
    };
    for (const Expect& x : {Expect {"first clip", dir.file("first.raw"), played.at(1), 440.0, 0.8},
             Expect {"second clip", dir.file("second.raw"), played.at(2), 660.0, 0.4}}) {
        SCOPED_TRACE(x.name);
        // The clip played to its end on the timeline (2 s, the last tick's share less),
        // from the seek point 0.1 s into its segment, on by the time its file took to open.
        ASSERT_GT(x.played.to - x.played.from, 1.5);
        EXPECT_GE(x.played.from, 0.6 - 0.005);
        EXPECT_LE(x.played.from, 0.6 + x.played.openedIn + 0.04);
        const Envelope e = envelopeOf(soundTaken(x.file), x.played.from);
        // The file holds the sound the device took from the clip, all of it.
        EXPECT_NEAR(e.seconds, x.played.to - x.played.from, 0.01);
        EXPECT_NEAR(e.frequency, x.frequency, 3.0);
        // The hold plays at the clip's volume, and the fade-out has brought the level down
        // by the time the clip ends. The fade-in is followed from where the sound started
        // (later on a busy machine, where the fade has risen further): its gain follows the
        // position it plays, a tick behind at most, and is never ahead of it, so the start
        // is never louder than the fade at the start's end (no burst at full volume).
        EXPECT_NEAR(e.plateau, x.level, 0.05 * x.level);
        EXPECT_LT(e.start, x.level * (fadeInGain(x.played.from + kStartSeconds) + 0.05))
            << "the sound started at " << x.played.from << " s of its file";
        EXPECT_LT(e.end, 0.8 * x.level);
        EXPECT_LT(e.end, e.beforeEnd);
    }
}

} // namespace
