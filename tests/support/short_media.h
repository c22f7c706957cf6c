#pragma once
// Sound and movie files cut short or damaged, as a copy that stopped, a download cut off
// or a bad disk leaves them, made with the ffmpeg program and cut here byte by byte: MP3s
// with and without their LAME/Xing header (whose frame count keeps telling the whole
// length), with a cover picture, with zeros over their middle; M4A and MP4 files written
// index first (+faststart) and index last, cut at 95 % and at 50 % of their bytes and
// right after their index; a Matroska movie whose video begins 25 s after its sound
// (its first video packet comes after more than a thousand sound packets).
//
// Each case says what its data holds: the seconds of its sound or video that read (about;
// within `slack`; not said when `claimed` is 0), or none (`readable` false: the file is
// refused by name).

#include "support/cut_media.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <vector>

namespace fmtest {

struct ShortMedia {
    const char* name;
    QString path;
    bool movie = false; // judged for its video, else for its sound
    bool readable = true;
    double claimed = 0.0; // seconds its header says; 0: its lengths are not checked
    double holds = 0.0; // seconds its data holds, about
    double slack = 0.6;
    bool shorter() const { return readable && holds + 0.1 < claimed; }
};

// The first `fraction` of the file's bytes written to `target`.
inline bool cutAt(const QString& source, const QString& target, double fraction)
{
    const qint64 size = QFileInfo(source).size();
    return size > 0 && writeCut(source, target, qint64(double(size) * fraction)) > 0;
}

// The file with `length` bytes of zeros over its middle, written to `target`.
inline bool zeroMiddle(const QString& source, const QString& target, double from, double to)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    const qint64 a = qint64(double(bytes.size()) * from);
    const qint64 b = qint64(double(bytes.size()) * to);
    bytes.replace(a, b - a, QByteArray(b - a, '\0'));
    QFile out(target);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// The movie with the bytes of its video packets between two times (seconds) written over,
// its sound left whole, written to `target`: pictures that do not decode in the middle of
// a clip whose sound plays on.
inline bool damagePictures(const QString& source, const QString& target, double from, double to)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,pos,size", "-of",
            "csv=p=0", source});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    int damaged = 0;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 3 || f[0].toDouble() < from || f[0].toDouble() >= to) {
            continue;
        }
        const qint64 pos = f[2].toLongLong();
        const qint64 size = f[1].toLongLong();
        if (pos > 0 && size > 0 && pos + size <= bytes.size()) {
            bytes.replace(pos, size, QByteArray(size, char(0xA5)));
            ++damaged;
        }
    }
    QFile out(target);
    return damaged > 0 && out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(bytes) == bytes.size();
}

// The files' bytes one after the other, written to `target`.
inline bool joinFiles(const QStringList& sources, const QString& target)
{
    QByteArray bytes;
    for (const QString& source : sources) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        bytes += in.readAll();
    }
    QFile out(target);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// A 12 s MP3 at 128 kbit/s (12.04 s with its encoder's padding), with its Xing header
// unless `xing` is false.
inline bool makeMp3(const QString& path, bool xing = true, double seconds = 12)
{
    QStringList args {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
        "-c:a", "libmp3lame", "-b:a", "128k"};
    if (!xing) {
        args << "-write_xing"
             << "0";
    }
    return runFfmpeg(args << path);
}

// The whole table, made in `folder`. Empty when ffmpeg could not make the sources.
inline std::vector<ShortMedia> makeShortMedia(const QString& folder)
{
    QDir().mkpath(folder);
    const auto at = [&](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    const QString xing = at("source-xing.mp3");
    const QString plain = at("source-plain.mp3");
    const QString m4aFirst = at("source-first.m4a");
    const QString m4aLast = at("source-last.m4a");
    const QString mp4First = at("source-first.mp4");
    const QString mp4Last = at("source-last.mp4");
    const auto sound = [](int seconds) {
        return QStringList {
            "-f", "lavfi", "-i", QStringLiteral("sine=frequency=330:duration=%1").arg(seconds)};
    };
    const QStringList movie {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=12", "-f", "lavfi",
        "-i", "sine=frequency=330:duration=12", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a",
        "aac"};
    if (!makeMp3(xing) || !makeMp3(plain, false)
        || !runFfmpeg(sound(20) << "-c:a"
                                << "aac"
                                << "-movflags"
                                << "+faststart" << m4aFirst)
        || !runFfmpeg(sound(20) << "-c:a"
                                << "aac" << m4aLast)
        || !runFfmpeg(QStringList(movie) << "-movflags"
                                         << "+faststart" << mp4First)
        || !runFfmpeg(QStringList(movie) << mp4Last)) {
        return {};
    }
    std::vector<ShortMedia> table;
    bool made = true;
    const auto add = [&](ShortMedia c, bool ok) {
        made = made && ok;
        table.push_back(std::move(c));
    };
    // MP3: a Xing header keeps its whole length; without one the length is guessed from the
    // bytes there are, and so is right.
    add({"MP3 with its Xing header cut at half", at("xing-half.mp3"), false, true, 12.04, 6.0},
        cutAt(xing, at("xing-half.mp3"), 0.5));
    // Its ID3 tag and Xing frame, then about 0.13 s of sound (1,700 bytes at 128 kbit/s).
    add({"MP3 with its Xing header and 0.1 s of sound left", at("xing-tiny.mp3"), false, true, 12.04, 0.1,
            0.1},
        writeCut(xing, at("xing-tiny.mp3"), 2200) > 0);
    add({"MP3 without a Xing header cut at half", at("plain-half.mp3"), false, true, 6.0, 6.0},
        cutAt(plain, at("plain-half.mp3"), 0.5));
    const QString cover = at("cover.mp3");
    add({"MP3 with a cover picture", cover, false, true, 12.04, 12.04},
        runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-f", "lavfi", "-i",
            "testsrc=size=64x64:duration=1", "-map", "0", "-map", "1", "-frames:v", "1", "-c:a", "libmp3lame",
            "-b:a", "128k", "-c:v", "mjpeg", "-disposition:v", "attached_pic", cover}));
    add({"MP3 with a cover picture, judged as a movie", cover, true, false}, true);
    // The demuxer steps over the zeros to the next frame, and what follows plays on at
    // once: the sound that reads lasts as much less than the header says as the zeros took.
    add({"MP3 with zeros over its middle", at("zeroed.mp3"), false, true, 12.04, 9.6},
        zeroMiddle(xing, at("zeroed.mp3"), 0.4, 0.6));
    // M4A: index first, its samples lying past the cut read no more; index last, nothing.
    add({"M4A index first cut at 95 %", at("first-95.m4a"), false, true, 20.0, 19.0},
        cutAt(m4aFirst, at("first-95.m4a"), 0.95));
    add({"M4A index first cut at half", at("first-50.m4a"), false, true, 20.0, 10.0},
        cutAt(m4aFirst, at("first-50.m4a"), 0.5));
    add({"M4A index first cut after its index", at("first-header.m4a"), false, false},
        writeCut(m4aFirst, at("first-header.m4a")) > 0);
    add({"M4A index last cut at 95 %", at("last-95.m4a"), false, false},
        cutAt(m4aLast, at("last-95.m4a"), 0.95));
    // MP4, judged for its video.
    add({"MP4 index first cut at 95 %", at("first-95.mp4"), true, true, 12.0, 11.4},
        cutAt(mp4First, at("first-95.mp4"), 0.95));
    add({"MP4 index first cut at half", at("first-50.mp4"), true, true, 12.0, 6.0},
        cutAt(mp4First, at("first-50.mp4"), 0.5));
    add({"MP4 index first cut after its index", at("first-header.mp4"), true, false},
        writeCut(mp4First, at("first-header.mp4")) > 0);
    add({"MP4 index last cut at 95 %", at("last-95.mp4"), true, false},
        cutAt(mp4Last, at("last-95.mp4"), 0.95));
    // ADTS AAC has no header: its length is guessed from its size and its first frames' bit
    // rate. One whose first 4 s are coded at 32 kbit/s and its next 8 s at 256 (two files
    // joined, as ADTS frames stand alone) is guessed at three times its 12 s; zeros over the
    // middle of a steady one leave less sound than the guess. Each lasts what it holds,
    // and no header said otherwise.
    const auto adts = [&](const char* name, int seconds, const char* rate) {
        return runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=330:duration=%1").arg(seconds),
            "-c:a", "aac", "-b:a", QString::fromLatin1(rate), "-f", "adts", at(name)});
    };
    const QString joined = at("slow-start.aac");
    add({"ADTS AAC whose start takes few bits", joined, false, true, 12.0, 12.0},
        adts("slow.aac", 4, "32k") && adts("fast.aac", 8, "256k")
            && joinFiles({at("slow.aac"), at("fast.aac")}, joined));
    add({"ADTS AAC with zeros over its middle", at("zeroed.aac"), false, true, 9.6, 9.6},
        adts("steady.aac", 12, "128k") && zeroMiddle(at("steady.aac"), at("zeroed.aac"), 0.4, 0.6));
    // A movie whose video starts 25 s after its sound.
    const QString late = at("late.mkv");
    add({"Matroska movie whose video begins 25 s after its sound", late, true, true},
        runFfmpeg({"-f", "lavfi", "-i", "sine=duration=30", "-itsoffset", "25", "-f", "lavfi", "-i",
            "testsrc=size=160x120:rate=25:duration=5", "-map", "0", "-map", "1", "-c:a", "aac", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", late}));
    return made ? table : std::vector<ShortMedia> {};
}

} // namespace fmtest
