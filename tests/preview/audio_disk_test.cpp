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
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

// The child: plays the track for 4.45 s of timeline, ticking it like the preview clock.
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

    player.stop();
    player.seekPlayTime(0.0f);
    player.play();
    ASSERT_TRUE(player.audioPlayControl().isPlay());
    QElapsedTimer clock;
    clock.start();
    bool switched = false;
    for (float t = 0.0f; t < 4.45f; t = static_cast<float>(clock.nsecsElapsed()) / 1e9f) {
        if (!switched && t > 2.0f && !player.currentMusicItem()) {
            qputenv("SDL_DISKAUDIOFILE", second);
            switched = true;
        }
        player.flushPlaySource(t);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer nap;
        nap.start();
        while (nap.elapsed() < 33) {
            QCoreApplication::processEvents(
                QEventLoop::WaitForMoreEvents, 33 - static_cast<int>(nap.elapsed()));
        }
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(player.currentMusicItem(), track.items[1]);
    player.stop();
}

// The largest |sample| of the left channel in [from, from + seconds) of the sounding part.
double peakIn(const std::vector<float>& stereo, size_t first, double from, double seconds)
{
    const size_t a = first + static_cast<size_t>(from * kRate);
    const size_t b = std::min(stereo.size() / 2, a + static_cast<size_t>(seconds * kRate));
    double peak = 0.0;
    for (size_t i = a; i < b; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(stereo[2 * i])));
    }
    return peak;
}

struct Envelope {
    double start = 0, plateau = 0, end = 0, beforeEnd = 0, seconds = 0, frequency = 0;
};

Envelope envelopeOf(const QString& file)
{
    const std::vector<float> stereo = movietest::readFloatFile(file);
    Envelope e;
    const size_t frames = stereo.size() / 2;
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(stereo[2 * i]) > 1e-3f) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) {
        return e;
    }
    e.seconds = static_cast<double>(last - first) / kRate;
    e.frequency = movietest::measureTone(stereo, kRate).frequency;
    e.start = peakIn(stereo, first, 0.0, 0.08);
    // Well inside the hold (file position 1.0 ... 1.5 s lies 0.4 ... 0.9 s in).
    e.plateau = peakIn(stereo, first, 0.5, 0.3);
    e.end = peakIn(stereo, first, e.seconds - 0.1, 0.1);
    e.beforeEnd = peakIn(stereo, first, e.seconds - 0.7, 0.1);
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

    const Envelope first = envelopeOf(dir.file("first.raw"));
    const Envelope second = envelopeOf(dir.file("second.raw"));
    struct Expect {
        const char* name;
        Envelope e;
        double frequency;
        double level;
    };
    for (const Expect& x :
        {Expect {"first clip", first, 440.0, 0.8}, Expect {"second clip", second, 660.0, 0.4}}) {
        SCOPED_TRACE(x.name);
        // About 2 s of sound each (a busy machine may feed a little less or more).
        EXPECT_GT(x.e.seconds, 1.4);
        EXPECT_LT(x.e.seconds, 2.8);
        EXPECT_NEAR(x.e.frequency, x.frequency, 3.0);
        // The hold plays at the clip's volume, the fade-in starts low and the fade-out
        // has brought the level down by the time the clip ends.
        EXPECT_NEAR(x.e.plateau, x.level, 0.05 * x.level);
        EXPECT_LT(x.e.start, 0.5 * x.level);
        EXPECT_LT(x.e.end, 0.8 * x.level);
        EXPECT_LT(x.e.end, x.e.beforeEnd);
    }
}

} // namespace
