#pragma once
// Recordings as people bring them: Matroska and WebM files whose writer never went back
// to put their length in (a browser's screen recording, a recorder writing to a pipe: no
// Duration element), and recordings cut off before their end. Made with the ffmpeg
// program, each 4 s of a moving picture and a steady tone before any cut.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>
#include <vector>

namespace fmtest {

inline constexpr double kSeconds = 4.0; // what each recording lasts before any cut

// One recording: how ffmpeg makes it (its inputs and codecs, up to its format), whether it
// is written to a pipe (no length in its header) and how much of it is kept.
struct Recorded {
    const char* label;
    const char* file;
    QStringList args;
    bool video;
    bool sound;
    bool piped = true;
    double kept = 1.0; // the fraction of its bytes kept (a recording cut off)
    double holds() const { return kSeconds * kept; }
};

inline void PrintTo(const Recorded& c, std::ostream* os)
{
    *os << c.label;
}

// The table: each kind of recording the program must take for what it holds.
inline std::vector<Recorded> recordings()
{
    const QStringList picture {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=4"};
    const QStringList tone {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=4"};
    const QStringList otherTone {"-f", "lavfi", "-i", "sine=f=660:r=44100:d=4"};
    const QStringList vp8 {"-c:v", "libvpx", "-b:v", "1M", "-deadline", "realtime", "-cpu-used", "8"};
    const QStringList vp9 {"-c:v", "libvpx-vp9", "-b:v", "1M", "-deadline", "realtime", "-cpu-used", "8"};
    const QStringList h264 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList opus {"-c:a", "libopus", "-b:a", "64k"};
    const QStringList aac {"-c:a", "aac", "-b:a", "96k"};

    return {
        {"WebmVp8Opus", "screen.webm", picture + tone + vp8 + opus + QStringList {"-f", "webm"}, true, true},
        {"WebmVp9Opus", "screen-vp9.webm", picture + tone + vp9 + opus + QStringList {"-f", "webm"}, true,
            true},
        {"MkvH264Aac", "camera.mkv", picture + tone + h264 + aac + QStringList {"-f", "matroska"}, true,
            true},
        {"MkvVideoAndTwoSounds", "two-sounds.mkv",
            picture + tone + otherTone + QStringList {"-map", "0", "-map", "1", "-map", "2"} + h264 + aac
                + QStringList {"-f", "matroska"},
            true, true},
        {"MkaSoundOnly", "voice.mka", tone + opus + QStringList {"-f", "matroska"}, false, true},
        {"MkvVideoOnly", "silent.mkv", picture + h264 + QStringList {"-f", "matroska"}, true, false},
        // Written to a pipe and cut off: no length anywhere, and less data than was recorded.
        {"WebmPipedCutAt70", "piped-cut.webm", picture + tone + vp8 + opus + QStringList {"-f", "webm"}, true,
            true, true, 0.7},
        // Written to a file and cut off: its header tells the whole length.
        {"WebmCutAt70", "cut.webm", picture + tone + vp8 + opus + QStringList {"-f", "webm"}, true, true,
            false, 0.7},
    };
}

// Writes the recording into `folder`, as its writer left it, dated an hour ago (a file
// just written is not looked at yet); its path, or empty when ffmpeg failed.
inline QString makeRecording(const Recorded& c, const QString& folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(c.file));
    const QString whole = path + QStringLiteral(".whole");
    QProcess ffmpeg;
    if (c.piped) {
        ffmpeg.setStandardOutputFile(whole);
    }
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + c.args
            + QStringList {c.piped ? QStringLiteral("pipe:1") : whole});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return {};
    }
    QFile in(whole);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    const QByteArray bytes = in.readAll();
    const QByteArray kept = bytes.left(qsizetype(double(bytes.size()) * c.kept));
    if (bytes.isEmpty() || out.write(kept) != kept.size()) {
        return {};
    }
    out.close();
    in.remove();
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    out.open(QIODevice::ReadWrite);
    out.setFileTime(hourAgo, QFileDevice::FileModificationTime);
    return path;
}

} // namespace fmtest
