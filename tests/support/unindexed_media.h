#pragma once
// Recordings without an index, as a camcorder (.mts) or a TV recorder (.ts) leaves them,
// for the tests of the application's clips, preview and export: an MPEG transport stream
// of H.264 at 25 fps whose frame n carries n in 16 black and white bars across the
// picture's middle (bit b in bar b, lowest on the left; the bars scale with the picture),
// with MP2 sound (a 440 Hz sine); the same stream with its clock wrapping ~10 s in, and
// two copies of it joined byte for byte, as a recording made of parts is. The pictures
// are numbered as support/numbered_media.h numbers them.

#include "support/fixtures.h"
#include "support/numbered_media.h"

#include <QFile>
#include <QImage>
#include <QString>

namespace fmtest::unindexed {

constexpr int kFps = 25;
using numbered::frameNumber;

// A 320x180 transport stream of `seconds` with a key picture every `keyEvery` frames.
inline QString transportStream(int seconds, int keyEvery)
{
    const QString bars = numbered::barsSource(QString::number(kFps), seconds, 320, 180);
    return cachedFixture(QStringLiteral("unindexed-320x180-%1s-key%2.ts").arg(seconds).arg(keyEvery),
        {"-f", "lavfi", "-i", bars, "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-c:v",
            "libx264", "-preset", "ultrafast", "-x264-params", "scenecut=0", "-g", QString::number(keyEvery),
            "-keyint_min", QString::number(keyEvery), "-c:a", "mp2", "-b:a", "128k", "-f", "mpegts"});
}

// The stream with its clock starting 95433.7 s in: it wraps (at 2^33 / 90 kHz, 95443.7 s)
// 10 s into the recording.
inline bool writeWrapped(const QString& stream, const QString& path)
{
    return runFfmpeg(
        {"-i", stream, "-map", "0", "-c", "copy", "-f", "mpegts", "-output_ts_offset", "95433.7", path});
}

// Two copies of the stream one after the other, byte for byte: the second part's clock
// starts again where the first one's did.
inline bool writeJoined(const QString& stream, const QString& path)
{
    QFile in(stream);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    return !bytes.isEmpty() && out.write(bytes) == bytes.size() && out.write(bytes) == bytes.size();
}

// The stream wrapped and joined, each written once into a folder of their own.
struct WrappedAndJoined {
    explicit WrappedAndJoined(const QString& stream)
        : made(writeWrapped(stream, wrapped) && writeJoined(stream, joined))
    { }
    TempDir dir;
    QString wrapped = dir.file(QStringLiteral("wrap.ts"));
    QString joined = dir.file(QStringLiteral("joined.ts"));
    bool made;
};

// The frame shown at `seconds` of a recording made by transportStream, by its own
// frames' numbers; a joined recording's second part starts again at 0 after
// `partSeconds` (0: a single part).
inline int frameShownAt(double seconds, int partSeconds = 0)
{
    // A grab a hair after a frame's time takes that frame.
    int frame = int(seconds * kFps + 1e-6);
    if (partSeconds > 0) {
        frame %= partSeconds * kFps;
    }
    return frame;
}

// Whether `got` is the picture shown at `seconds`.
inline bool atItsPlace(int got, double seconds, int partSeconds = 0)
{
    return got == frameShownAt(seconds, partSeconds);
}

} // namespace fmtest::unindexed
