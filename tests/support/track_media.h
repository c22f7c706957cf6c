#pragma once
// Files carrying more than one track of a kind, as people bring them: two video streams (a
// dual-lens camera, a screen recording with a camera track), with a cover picture too; two
// sound tracks in two languages (a TV recording), one marked default, one a commentary or
// a description for the blind, or both of one language.
//
// The first video stream is numbered as numbered_media.h numbers its clips (frame n carries
// n, read by fmtest::numbered::frameNumber), 320x180 at 30 pictures a second; the second is
// another picture at 160x90 and 25 a second (its own pictures, never numbered alike). Each
// sound track is a steady tone of its own pitch, so the sound of a clip tells which track
// it plays (toneLevel).

#include "support/fixtures.h"
#include "support/numbered_media.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace fmtest::tracks {

constexpr double kSeconds = 2.0;

inline QStringList lavfi(const QString& graph)
{
    return {"-f", "lavfi", "-i", graph};
}

// The second picture: a test pattern, 160x90 at 25 a second.
inline QString cameraTrack(double seconds)
{
    return QStringLiteral("testsrc2=s=160x90:r=25:d=%1,format=yuv420p").arg(seconds);
}

// Two video streams, the numbered one first, in "mkv" or "mp4"; with `cover`, an MP4's
// cover picture as a third (a PNG marked as an attached picture).
inline QString twoPictures(const QString& container, bool cover = false)
{
    QStringList args = lavfi(numbered::barsSource(QStringLiteral("30"), kSeconds, 320, 180))
        + lavfi(cameraTrack(kSeconds));
    if (cover) {
        args += lavfi(QStringLiteral("color=c=red:s=64x64:d=1"));
    }
    args += {"-map", "0:v", "-map", "1:v"};
    if (cover) {
        args += {"-map", "2:v", "-frames:v:2", "1", "-c:v:2", "png", "-disposition:v:2", "attached_pic"};
    }
    args += {"-c:v:0", "libx264", "-c:v:1", "libx264", "-preset", "ultrafast", "-threads", "1", "-bf", "2"};
    return cachedFixture(QStringLiteral("tracks-two-pictures%1-v1.%2")
                             .arg(cover ? QStringLiteral("-cover") : QString(), container),
        args);
}

// A sound track: its tone's pitch and what its stream says of itself.
struct Sound {
    int hz;
    const char* language; // empty: none said
    const char* disposition; // ffmpeg's -disposition value ("0": none)
};

// `seconds` of numbered pictures with the sound tracks in order, in "ts" (MP2 sound) or
// "mkv" (AAC sound); `name` tells the fixture apart.
inline QString withSounds(const QString& name, const QString& container, const std::vector<Sound>& sounds)
{
    QStringList args = lavfi(numbered::barsSource(QStringLiteral("30"), kSeconds, 320, 180));
    for (const Sound& s : sounds) {
        args += lavfi(QStringLiteral("sine=f=%1:r=48000:d=%2").arg(s.hz).arg(kSeconds));
    }
    args += {"-map", "0:v"};
    for (size_t i = 0; i < sounds.size(); ++i) {
        args += {"-map", QStringLiteral("%1:a").arg(i + 1)};
    }
    args += {"-c:v", "libx264", "-preset", "ultrafast", "-threads", "1"};
    const bool ts = container == QLatin1String("ts");
    args += ts ? QStringList {"-c:a", "mp2", "-b:a", "128k"} : QStringList {"-c:a", "aac", "-b:a", "96k"};
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (*sounds[i].language) {
            args += {QStringLiteral("-metadata:s:a:%1").arg(i),
                QStringLiteral("language=%1").arg(sounds[i].language)};
        }
        args += {QStringLiteral("-disposition:a:%1").arg(i), QString::fromLatin1(sounds[i].disposition)};
    }
    if (ts) {
        args += {"-f", "mpegts"};
    }
    return cachedFixture(QStringLiteral("tracks-%1-v1.%2").arg(name, container), args);
}

// How loud a tone of `hz` is in the first channel of `channels` interleaved at `rate` (its
// amplitude, from the power at that frequency: 0 when absent, 0.125 for ffmpeg's sine).
inline double toneLevel(std::span<const float> samples, int channels, int rate, double hz)
{
    const size_t frames = samples.size() / size_t(channels);
    if (frames == 0) {
        return 0.0;
    }
    double re = 0.0;
    double im = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * double(i) / rate;
        re += samples[i * size_t(channels)] * std::cos(phase);
        im += samples[i * size_t(channels)] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(frames);
}

} // namespace fmtest::tracks
