#pragma once
// Recordings without an index whose streams or clock do not simply run on, as TV
// recorders, camcorders and joined files leave them: a sound or a picture that pauses
// while the other goes on (a picture's pause in a program stream too), a second sound
// track absent for a while, pictures far apart (a radio service's still), parts joined
// byte for byte (`cat a.ts b.ts`) in transport and program streams, a clock that goes
// back, a stretch holding only the clock's packets; a program stream with B-pictures and
// its second half (a disc's second VOB); a transport stream with zeros over a stretch, and
// one with random bytes over 40 s of it; a multiplex of two services on clocks far apart.
//
// Each picture carries its frame number in 16 black and white bars across its middle (as
// unindexed_media.h draws them, read by frameNumber); each sound is a tone whose pitch
// tells the second of its own time, `base` + 100 Hz × (second mod 8) (read by toneCode).

#include "support/fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <vector>

namespace fmtest::clocks {

constexpr int kBars = 16;
constexpr int kToneStep = 100; // Hz a second
constexpr int kToneSeconds = 8; // the pitch comes round again after them

// A picture source of `seconds` at `fps`, frame n carrying n + `first`, those that
// `keep` (a select expression of t, empty: all) kept at their own times.
inline QString bars(int fps, double seconds, int width, int height, const QString& keep = {}, int first = 0)
{
    QString graph = QStringLiteral("color=c=black:s=160x90:r=%1:d=%2,"
                                   "geq=lum='255*bitand(floor((N+%3)/pow(2\\,floor(X*%4/W)))\\,1)'"
                                   ":cb=128:cr=128,")
                        .arg(fps)
                        .arg(seconds)
                        .arg(first)
                        .arg(kBars);
    if (!keep.isEmpty()) {
        graph += QStringLiteral("select='%1',").arg(keep);
    }
    return graph + QStringLiteral("scale=%1:%2:flags=neighbor,format=yuv420p").arg(width).arg(height);
}

// A tone of `seconds` whose pitch tells its second, the stretches that `keep` (an aselect
// expression of t, empty: all) kept at their own times.
inline QString tone(int base, double seconds, const QString& keep = {})
{
    QString graph = QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*(%1+%2*mod(floor(t)\\,%3))*t)':s=48000:d=%4")
                        .arg(base)
                        .arg(kToneStep)
                        .arg(kToneSeconds)
                        .arg(seconds);
    if (!keep.isEmpty()) {
        graph += QStringLiteral(",aselect='%1'").arg(keep);
    }
    return graph;
}

inline QStringList input(const QString& graph)
{
    return {"-f", "lavfi", "-i", graph};
}

inline QStringList h264(int keyEvery)
{
    return {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "scenecut=0", "-g",
        QString::number(keyEvery), "-keyint_min", QString::number(keyEvery)};
}

inline QStringList mpeg2(int keyEvery)
{
    return {"-c:v", "mpeg2video", "-q:v", "4", "-bf", "2", "-g", QString::number(keyEvery)};
}

// Pictures kept at their own times, however far apart.
inline const QStringList kOwnTimes {"-fps_mode", "passthrough"};
inline const QStringList kMp2 {"-c:a", "mp2", "-b:a", "128k"};

// The second of its own time a stretch of one channel of tone tells (by how often it
// crosses zero over the part of the stretch that sounds), -1 when it is no such tone
// (silence over most of it, or two seconds' pitches).
inline int toneCode(std::span<const float> samples, int channels, int rate, int base)
{
    const size_t frames = samples.size() / size_t(channels);
    const auto at = [&](size_t i) { return samples[i * size_t(channels)]; };
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    double power = 0.0;
    for (size_t i = 1; i < frames; ++i) {
        if ((at(i - 1) < 0.0f) != (at(i) < 0.0f)) {
            first = crossings == 0 ? i : first;
            last = i;
            ++crossings;
        }
    }
    for (size_t i = first; i < last; ++i) {
        power += double(at(i)) * at(i);
    }
    if (crossings < 10 || 2 * (last - first) < frames || std::sqrt(power / double(last - first)) < 0.05) {
        return -1;
    }
    const double pitch = double(crossings - 1) * double(rate) / (2.0 * double(last - first));
    const double step = (pitch - base) / kToneStep;
    const long code = std::lround(step);
    return std::abs(step - double(code)) < 0.25 && code >= 0 && code < kToneSeconds ? int(code) : -1;
}

// The code the tone of a recording tells at `seconds` of its own time.
inline int toneCodeAt(double seconds)
{
    return int(std::floor(seconds)) % kToneSeconds;
}

// Copies of files one after the other, byte for byte, as `cat` joins them.
inline QString joined(const QString& name, const QStringList& parts)
{
    return cachedBytes(name, [&] {
        QByteArray bytes;
        for (const QString& part : parts) {
            QFile in(part);
            if (part.isEmpty() || !in.open(QIODevice::ReadOnly)) {
                return QByteArray();
            }
            bytes += in.readAll();
        }
        return bytes;
    });
}

// --- The recordings, each 320x180 with MP2 sound unless said.

// 30 s of 25 fps pictures; the sound (base 300) pauses from 8 s to 23 s.
inline QString soundPause()
{
    return cachedFixture(QStringLiteral("clocks-sound-pause-v2.ts"),
        input(bars(25, 30, 320, 180)) + input(tone(300, 30, QStringLiteral("lt(t,8)+gte(t,23)"))) + h264(25)
            + kMp2 + QStringList {"-f", "mpegts"});
}

// 30 s of sound (base 300); the pictures (25 fps) pause from 8 s to 23 s.
inline QString picturePause()
{
    return cachedFixture(QStringLiteral("clocks-picture-pause-v2.ts"),
        input(bars(25, 30, 320, 180, QStringLiteral("lt(t,8)+gte(t,23)"))) + input(tone(300, 30)) + h264(25)
            + kOwnTimes + kMp2 + QStringList {"-f", "mpegts"});
}

// The same as a program stream (MPEG-2 with B-pictures, 40 s): its muxer writes the first
// picture after the pause among the sound of 8 s, 15 s ahead of it.
inline QString programPicturePause()
{
    return cachedFixture(QStringLiteral("clocks-ps-picture-pause-v1.mpg"),
        input(bars(25, 40, 320, 180, QStringLiteral("lt(t,8)+gte(t,23)"))) + input(tone(300, 40)) + mpeg2(15)
            + kOwnTimes + kMp2 + QStringList {"-f", "mpeg"});
}

// 50 s of pictures and of MP2 sound (base 300), with an AC-3 track (base 1500) absent from
// 8 s to 20 s and from 28 s to 48 s (a TV recording's second language, gone in the adverts).
inline QString secondSoundAbsent()
{
    return cachedFixture(QStringLiteral("clocks-second-sound-absent-v2.ts"),
        input(bars(25, 50, 320, 180)) + input(tone(300, 50))
            + input(tone(1500, 50, QStringLiteral("lt(t,8)+between(t,20,28)*lt(t,28)+gte(t,48)")))
            + QStringList {"-map", "0:v", "-map", "1:a", "-map", "2:a"} + h264(25)
            + QStringList {
                "-c:a:0", "mp2", "-b:a:0", "128k", "-c:a:1", "ac3", "-b:a:1", "96k", "-f", "mpegts"});
}

// 40 s of sound (base 300) with one picture every 12 s (a radio service's still), each
// sent at its time (an encoder that holds no picture back).
inline QString stills()
{
    return cachedFixture(QStringLiteral("clocks-stills-v2.ts"),
        input(bars(25, 40, 320, 180, QStringLiteral("not(mod(n\\,300))"))) + input(tone(300, 40)) + h264(1)
            + QStringList {"-threads", "1"} + kOwnTimes + kMp2 + QStringList {"-f", "mpegts"});
}

// One recording of `seconds` at 30 fps, as a transport stream of H.264 ("mpegts") or a
// program stream of MPEG-2 with B-pictures ("mpeg"), a key picture every half second;
// `clockAt` (seconds) where its clock starts, ≥ 0 (0: the muxer's own).
inline QString part(const QString& format, double seconds, double clockAt = 0)
{
    const bool program = format == QLatin1String("mpeg");
    QStringList args = input(bars(30, seconds, 320, 180)) + input(tone(300, seconds))
        + (program ? mpeg2(15) : h264(15)) + kMp2;
    if (clockAt > 0) {
        args += {"-output_ts_offset", QString::number(clockAt)};
    }
    args += {"-f", format};
    return cachedFixture(QStringLiteral("clocks-part-%1-%2s-at%3-v1.%4")
                             .arg(format)
                             .arg(seconds)
                             .arg(clockAt)
                             .arg(program ? "mpg" : "ts"),
        args);
}

// Two copies of a part joined: the second part's clock starts again where the first's did.
inline QString joinedParts(const QString& format, double seconds)
{
    const QString one = part(format, seconds);
    return joined(QStringLiteral("clocks-joined-%1-%2s-v1.%3")
                      .arg(format)
                      .arg(seconds)
                      .arg(format == QLatin1String("mpeg") ? "mpg" : "ts"),
        {one, one});
}

// A sound of bursts: 20 ms of a tone of `hz` in a raised-cosine envelope at each whole
// second from 1 s of its own time (as flash_and_click.h makes them), silence between; the
// burst's energy is centred 10 ms after its start.
inline QString bursts(int hz, double seconds)
{
    return QStringLiteral("aevalsrc='if(gte(t\\,0.5)*lt(mod(t\\,1)\\,0.02)\\,"
                          "0.6*sin(2*PI*%1*t)*pow(sin(PI*mod(t\\,1)/0.02)\\,2)\\,0)':s=48000:d=%2")
        .arg(hz)
        .arg(seconds);
}

// A transport stream of `seconds` at 30 fps with two sound tracks of bursts (a TV
// recording's two languages: MP2 of 1 kHz and AC-3 of 2 kHz), its clock from `clockAt`.
inline QString partTwoSounds(double seconds, double clockAt)
{
    QStringList args = input(bars(30, seconds, 320, 180)) + input(bursts(1000, seconds))
        + input(bursts(2000, seconds)) + QStringList {"-map", "0:v", "-map", "1:a", "-map", "2:a"} + h264(15)
        + QStringList {"-c:a:0", "mp2", "-b:a:0", "128k", "-c:a:1", "ac3", "-b:a:1", "96k"};
    if (clockAt > 0) {
        args += {"-output_ts_offset", QString::number(clockAt)};
    }
    return cachedFixture(QStringLiteral("clocks-part-two-sounds-%1s-at%2-v1.ts").arg(seconds).arg(clockAt),
        args + QStringList {"-f", "mpegts"});
}

// Two 10 s parts with two sound tracks joined, the second's clock 4,000 s behind the
// first's: each part's AC-3 runs on 16 ms past its last picture, further than the next
// part's begins before its first.
inline QString joinedTwoSoundsClockBack()
{
    return joined(QStringLiteral("clocks-joined-two-sounds-back-v1.ts"),
        {partTwoSounds(10, 4000), partTwoSounds(10, 0)});
}

// A 10 s part whose clock runs from 100 s, then one whose clock runs from 50 s.
inline QString clockGoesBack()
{
    return joined(
        QStringLiteral("clocks-goes-back-v1.ts"), {part("mpegts", 10, 100), part("mpegts", 10, 50)});
}

// 24 s of 25 fps pictures and sound, none of either from 6 s to 18 s: a constant-rate
// stream whose muxer fills that stretch with the clock's packets and padding alone.
inline QString clockOnlyGap()
{
    const QString gap = QStringLiteral("lt(t,6)+gte(t,18)");
    return cachedFixture(QStringLiteral("clocks-clock-only-gap-v2.ts"),
        input(bars(25, 24, 320, 180, gap)) + input(tone(300, 24, gap)) + h264(25) + kOwnTimes + kMp2
            + QStringList {"-muxrate", "2000000", "-f", "mpegts"});
}

// One part of a recording joined of parts, from `from` seconds of its own time on for
// `seconds` at 25 fps, its clock going on from the part before (`from` later than the
// muxer's own start), its frame numbers and its tone's seconds too; its pictures and MP2
// sound (base 300) on PIDs from `firstPid` on, in service 1; with `ac3`, a second track
// of AC-3 (base 1500) after them; `muxrate` (bits a second, 0: as they come) padded to a
// broadcast's constant rate; `clockAt` (seconds, < 0: `from`) where its clock starts.
inline QString servicePart(
    double from, double seconds, int firstPid, bool ac3 = false, int muxrate = 0, double clockAt = -1)
{
    clockAt = clockAt < 0 ? from : clockAt;
    const auto toneFrom = [&](int base) {
        return QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*(%1+%2*mod(floor(t+%3)\\,%4))*t)':s=48000:d=%5")
            .arg(base)
            .arg(kToneStep)
            .arg(from)
            .arg(kToneSeconds)
            .arg(seconds);
    };
    QStringList args = input(bars(25, seconds, 320, 180, {}, int(std::lround(from * 25))))
        + input(toneFrom(300)) + (ac3 ? input(toneFrom(1500)) : QStringList {});
    args += {"-map", "0:v", "-map", "1:a"};
    if (ac3) {
        args += {"-map", "2:a"};
    }
    args += h264(25) + QStringList {"-c:a:0", "mp2", "-b:a:0", "128k"};
    if (ac3) {
        args += {"-c:a:1", "ac3", "-b:a:1", "96k"};
    }
    // Its encoders' first times left as they are (not moved to 0 where they lie before
    // it, as they do in the first part only): each part's clock as the first's.
    if (muxrate > 0) {
        args += {"-muxrate", QString::number(muxrate)};
    }
    args += {"-mpegts_service_id", "1", "-mpegts_start_pid", QString::number(firstPid), "-output_ts_offset",
        QString::number(clockAt), "-avoid_negative_ts", "disabled", "-f", "mpegts"};
    return cachedFixture(QStringLiteral("clocks-service-part-%1-%2s-pid%3%4-rate%5-at%6-v2.ts")
                             .arg(from)
                             .arg(seconds)
                             .arg(firstPid)
                             .arg(ac3 ? "-ac3" : "")
                             .arg(muxrate)
                             .arg(clockAt),
        args);
}

// 36 s in three parts joined: an AC-3 track (base 1500) appears in the service from 12 s
// to 24 s (a film's second language), beside its picture and MP2 sound (base 300) on the
// same PIDs throughout.
inline QString soundAppears()
{
    return joined(QStringLiteral("clocks-sound-appears-v2.ts"),
        {servicePart(0, 12, 256), servicePart(12, 12, 256, true), servicePart(24, 12, 256)});
}

// 30 s in two parts joined: the service's picture and sound go on from 15 s on new PIDs
// (a programme boundary), the old ones listed no more.
inline QString serviceReplaced()
{
    return joined(
        QStringLiteral("clocks-service-replaced-v2.ts"), {servicePart(0, 15, 256), servicePart(15, 15, 512)});
}

// The same, the second part's clock starting again where the first's did (two recordings
// of the service joined).
inline QString serviceReplacedClockAgain()
{
    return joined(QStringLiteral("clocks-service-replaced-clock-again-v1.ts"),
        {servicePart(0, 15, 256), servicePart(15, 15, 512, false, 0, 0)});
}

// 30 s in three parts joined: new PIDs from 10 s, and others again from 20 s. The last
// part is padded to 16 Mbit/s, so that the demuxer's opening, which looks for the
// streams' ends over the file's last 16 MB, does not meet the second part's streams.
inline QString serviceReplacedTwice()
{
    return joined(QStringLiteral("clocks-service-replaced-twice-v3.ts"),
        {servicePart(0, 10, 256), servicePart(10, 10, 512), servicePart(20, 10, 768, false, 16000000)});
}

// A transport stream's time stamps of the packets of `pids` moved `seconds` later: the
// PES's presentation and decoding times (90 kHz, 33 bits) and the clock references.
inline QByteArray laterClock(QByteArray ts, const std::vector<int>& pids, double seconds)
{
    constexpr qsizetype kPacket = 188;
    constexpr int64_t kWrap = int64_t(1) << 33;
    const int64_t by = std::llround(seconds * 90000.0);
    auto* d = reinterpret_cast<uchar*>(ts.data());
    const auto moveStamp = [&](uchar* p) { // 5 bytes: a PES time stamp with its marker bits
        int64_t t = (int64_t(p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15
            | int64_t(p[3]) << 7 | int64_t(p[4] >> 1);
        t = (t + by) % kWrap;
        p[0] = uchar((p[0] & 0xF0) | ((t >> 29) & 0x0E) | 1);
        p[1] = uchar(t >> 22);
        p[2] = uchar(((t >> 14) & 0xFE) | 1);
        p[3] = uchar(t >> 7);
        p[4] = uchar(((t << 1) & 0xFE) | 1);
    };
    for (qsizetype at = 0; at + kPacket <= ts.size(); at += kPacket) {
        uchar* p = d + at;
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (p[0] != 0x47 || std::find(pids.begin(), pids.end(), pid) == pids.end()) {
            continue;
        }
        qsizetype payload = 4;
        if (p[3] & 0x20) { // adaptation field, with a clock reference when flagged
            const int length = p[4];
            if (length > 0 && (p[5] & 0x10)) {
                uchar* r = p + 6;
                int64_t base = int64_t(r[0]) << 25 | int64_t(r[1]) << 17 | int64_t(r[2]) << 9
                    | int64_t(r[3]) << 1 | int64_t(r[4] >> 7);
                base = (base + by) % kWrap;
                r[0] = uchar(base >> 25);
                r[1] = uchar(base >> 17);
                r[2] = uchar(base >> 9);
                r[3] = uchar(base >> 1);
                r[4] = uchar(((base & 1) << 7) | (r[4] & 0x7F));
            }
            payload += 1 + length;
        }
        uchar* pes = p + payload;
        if ((p[1] & 0x40) && payload + 14 <= kPacket && pes[0] == 0 && pes[1] == 0 && pes[2] == 1) {
            const int stamps = pes[7] >> 6;
            if (stamps & 2) {
                moveStamp(pes + 9);
            }
            if (stamps == 3 && payload + 19 <= kPacket) {
                moveStamp(pes + 14);
            }
        }
    }
    return ts;
}

// A broadcast multiplex of 12 s carrying two services, the second's clock 3,000 s ahead of
// the first's: service 1, 160x90 pictures from frame 5000 and a tone of base 1500; service
// 2, 320x180 pictures from frame 0 and a tone of base 300. The larger picture comes second,
// where FFmpeg's own choice of the best picture takes the first of equals.
inline QString twoServices()
{
    const QString both = cachedFixture(QStringLiteral("clocks-two-services-one-clock-v2.ts"),
        input(bars(25, 12, 160, 90, {}, 5000)) + input(tone(1500, 12)) + input(bars(25, 12, 320, 180))
            + input(tone(300, 12))
            + QStringList {"-map", "0:v", "-map", "1:a", "-map", "2:v", "-map", "3:a", "-streamid", "0:256",
                "-streamid", "1:257", "-streamid", "2:512", "-streamid", "3:513", "-program",
                "program_num=1:title=One:st=0:st=1", "-program", "program_num=2:title=Two:st=2:st=3"}
            + h264(25) + kMp2 + QStringList {"-f", "mpegts"});
    return cachedBytes(QStringLiteral("clocks-two-services-v2.ts"), [&] {
        QFile in(both);
        return both.isEmpty() || !in.open(QIODevice::ReadOnly) ? QByteArray()
                                                               : laterClock(in.readAll(), {512, 513}, 3000);
    });
}

// A transport stream (as ffmpeg writes it: its pictures on PID 256) with 64 KB of zeros
// from the first packet of the picture at or after each of `fractions` of its bytes on (a
// damaged disk or a broken copy): with each picture's PES length written, as recorders
// write them, the demuxer finds no packet to go on from there and says so.
inline QString damagedAtPictures(
    const QString& name, const QString& stream, const std::vector<double>& fractions)
{
    const QString sized = cachedFixture(QStringLiteral("sized-pes-%1").arg(name),
        {"-i", stream, "-map", "0", "-c", "copy", "-omit_video_pes_length", "0", "-f", "mpegts"});
    return cachedBytes(name, [&] {
        QFile in(sized);
        if (sized.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            return QByteArray();
        }
        QByteArray data = in.readAll();
        constexpr qsizetype kPacket = 188;
        constexpr qsizetype kZeros = 64 * 1024;
        for (const double fraction : fractions) {
            const auto* d = reinterpret_cast<const uchar*>(data.constData());
            qsizetype at = qsizetype(double(data.size()) * fraction) / kPacket * kPacket;
            while (at + kZeros <= data.size()
                && !(d[at] == 0x47 && (d[at + 1] & 0x40) && ((d[at + 1] & 0x1F) << 8 | d[at + 2]) == 256)) {
                at += kPacket;
            }
            if (at + kZeros > data.size()) {
                return QByteArray();
            }
            data.replace(at, kZeros, QByteArray(kZeros, '\0'));
        }
        return data;
    });
}

inline QString damagedAtPicture(const QString& name, const QString& stream, double fraction)
{
    return damagedAtPictures(name, stream, {fraction});
}

// 120 s of 25 fps pictures and sound (base 300) at a low rate, as a small TV service's
// (some 25 KB a second).
inline QString lowRate()
{
    return cachedFixture(QStringLiteral("clocks-low-rate-120s-v1.ts"),
        input(bars(25, 120, 320, 180)) + input(tone(300, 120)) + h264(25) + kMp2
            + QStringList {"-f", "mpegts"});
}

// Where the 1 MB of damage over lowRate() lies, in bytes.
constexpr double kDamagedFrom = 0.4;
constexpr qsizetype kDamagedBytes = qsizetype(1) << 20;
inline qsizetype damagedFromByte(qsizetype fileSize)
{
    return qsizetype(double(fileSize) * kDamagedFrom) / 188 * 188;
}

// lowRate() with 1 MB of random bytes over its data from 40 % of its bytes on (a damaged
// disk or copy): some 40 s of it lost from about 48 s on, its clock going on after them.
inline QString damagedStretch()
{
    return cachedBytes(QStringLiteral("clocks-damaged-stretch-v1.ts"), [] {
        QFile in(lowRate());
        if (!in.open(QIODevice::ReadOnly)) {
            return QByteArray();
        }
        QByteArray data = in.readAll();
        const qsizetype from = damagedFromByte(data.size());
        if (from + kDamagedBytes > data.size()) {
            return QByteArray();
        }
        uint32_t seed = 2024;
        for (qsizetype i = from; i < from + kDamagedBytes; ++i) {
            seed = seed * 1664525u + 1013904223u;
            data[i] = char(seed >> 24);
        }
        return data;
    });
}

// A stretch of a recording's time (seconds from its pictures' start).
struct Lost {
    double from = 0;
    double to = 0;
};

// Where the packets of a recording lie about its bytes `from` to `to`, as its demuxer reads
// them: from the end of the last packet beginning a PES before `from` to the first
// beginning one at or after `to` (the end of the last one read when none does). Both 0
// when the file cannot be read.
inline Lost packetsAround(const QString& file, int64_t from, int64_t to)
{
    Lost found;
    const QByteArray path = QFile::encodeName(file);
    AVFormatContext* raw = nullptr;
    if (path.isEmpty() || avformat_open_input(&raw, path.constData(), nullptr, nullptr) < 0) {
        return found;
    }
    avformat_find_stream_info(raw, nullptr);
    const int video = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* v = video >= 0 ? raw->streams[video] : nullptr;
    const double start = v ? double(v->start_time) * av_q2d(v->time_base) : 0.0;
    double before = 0;
    double after = -1;
    double last = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(raw, packet) >= 0) {
        const AVStream* st = raw->streams[packet->stream_index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->pos >= 0 && ts != AV_NOPTS_VALUE) {
            const double t = double(ts) * av_q2d(st->time_base) - start;
            const double end = t + double(packet->duration) * av_q2d(st->time_base);
            last = std::max(last, end);
            if (packet->pos < from) {
                before = std::max(before, end);
            } else if (packet->pos >= to && (after < 0 || t < after)) {
                after = t;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&raw);
    return {before, after < 0 ? last : after};
}

// The stretch of damagedStretch()'s time whose data the damage took, as the undamaged
// recording's packets lie.
inline Lost damagedStretchLost()
{
    static const Lost lost = [] {
        const QString whole = lowRate();
        const int64_t from = damagedFromByte(qsizetype(QFileInfo(whole).size()));
        return packetsAround(whole, from, from + kDamagedBytes);
    }();
    return lost;
}

// The bytes of a file from the disc sector (2,048 bytes) nearest `fraction` of it on.
inline QString fromSector(const QString& name, const QString& file, double fraction)
{
    return cachedBytes(name, [&] {
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            return QByteArray();
        }
        const QByteArray bytes = in.readAll();
        constexpr qsizetype kSector = 2048;
        return bytes.mid(qsizetype(double(bytes.size()) * fraction) / kSector * kSector);
    });
}

// A DVD title's 16 s of 25 fps MPEG-2 with B-pictures, a key picture every 15, its
// navigation packs and MP2 sound, as a disc holds it (VTS_01_1.VOB).
inline QString discVob()
{
    return cachedFixture(QStringLiteral("clocks-disc-v1.vob"),
        input(bars(25, 16, 720, 576)) + input(tone(300, 16))
            + QStringList {"-target", "pal-dvd", "-bf", "2", "-g", "15", "-c:a", "mp2", "-b:a", "192k"});
}

// Its second half, from a sector on: as a title's second VOB file (VTS_01_2.VOB) begins,
// inside a group of pictures and on a clock that started in the first.
inline QString discVobSecondHalf()
{
    return fromSector(QStringLiteral("clocks-disc-second-half-v1.vob"), discVob(), 0.5);
}

// --- The table of them, for the tests of each way a clip is read (the engine, the
// grabber, the preview): each recording's length, the picture shown at chosen local times
// (a grab from a seek at each, and a run stepped at the export's 30 pictures a second),
// and each sound track's tone at chosen times.

struct Recording {
    const char* name;
    std::function<QString()> make;
    double length; // seconds the recording lasts
    double pictureLength; // seconds its pictures last, from the first
    int fps;
    // The frame number of the picture shown at local time t.
    std::function<int(double)> frameAt;
    std::vector<double> pictures; // times a grab is checked at, each from a seek
    double steppedFrom; // a run of grabs 1/30 s apart from here (over a join or a pause)
    std::vector<int> bases; // each sound track's tone
    // The code each track tells at a time (-1: silent there).
    std::function<std::vector<int>(double)> tonesAt;
    std::vector<double> sounds; // times the sound is checked at
};

inline void PrintTo(const Recording& r, std::ostream* os)
{
    *os << r.name;
}

inline int frameOf(double t, int fps)
{
    return int(std::floor(t * fps + 1e-6));
}

// Parts of `seconds` at 30 fps one after the other, each from its first frame.
inline Recording joinedCase(const char* name, const QString& format, double seconds)
{
    const auto local = [seconds](double t) { return std::fmod(t + 1e-9, seconds); };
    return {name, [format, seconds] { return joinedParts(format, seconds); }, 2 * seconds, 2 * seconds, 30,
        [local](double t) { return frameOf(local(t), 30); },
        {seconds * 0.5 + 0.011, seconds * 1.5 + 0.011, seconds + 0.011, seconds * 2 - 0.289}, seconds - 0.289,
        {300}, [local](double t) { return std::vector<int> {toneCodeAt(local(t))}; },
        {seconds * 0.5 + 0.2, seconds * 1.5 + 0.2}};
}

inline std::vector<Recording> recordings()
{
    const auto continuous = [](double t) { return frameOf(t, 25); };
    const auto tone = [](double t) { return toneCodeAt(t); };
    return {
        {"sound_pause", soundPause, 30, 30, 25, continuous, {5.013, 15.013, 25.013}, 22.813, {300},
            [=](double t) { return std::vector<int> {t >= 8 && t < 23 ? -1 : tone(t)}; },
            {5.45, 12.45, 20.45, 24.45, 28.45}},
        {"picture_pause", picturePause, 30, 30, 25,
            // Its last picture before the pause, at 7.96 s, is shown until the next.
            [](double t) { return t >= 8 && t < 23 ? 199 : frameOf(t, 25); },
            {5.013, 12.013, 20.013, 23.013, 27.013}, 22.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 12.45, 20.45, 26.45}},
        {"ps_picture_pause", programPicturePause, 40, 40, 25,
            [](double t) { return t >= 8 && t < 23 ? 199 : frameOf(t, 25); },
            {5.013, 12.013, 20.013, 23.013, 27.013, 39.013}, 22.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 12.45, 20.45, 26.45, 37.45}},
        {"damaged_stretch", damagedStretch, 120, 120, 25, continuous,
            {20.013, 45.013, 95.013, 110.013, 119.013}, 100.013, {300},
            [=](double t) {
                const Lost lost = damagedStretchLost();
                return std::vector<int> {t >= lost.from && t < lost.to ? -1 : tone(t)};
            },
            {20.45, 45.45, 70.45, 95.45, 115.45}},
        {"second_sound_absent", secondSoundAbsent, 50, 50, 25, continuous,
            {5.013, 15.013, 25.013, 35.013, 45.013, 49.013}, 19.813, {300, 1500},
            [=](double t) {
                const bool absent = (t >= 8 && t < 20) || (t >= 28 && t < 48);
                return std::vector<int> {tone(t), absent ? -1 : tone(t)};
            },
            {5.45, 10.45, 18.45, 24.45, 35.45, 45.45, 49.45}},
        {"stills_every_12_s", stills, 40, 36.04, 25, [](double t) { return int(t / 12) * 300; },
            {5.013, 13.013, 30.013, 39.013}, 11.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 20.45, 38.45}},
        // The track that appears is no part of the clip; its picture and sound go on whole.
        {"sound_appears", soundAppears, 36, 36, 25, continuous, {5.013, 15.013, 25.013, 35.013}, 11.813,
            {300}, [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 13.45, 23.45, 30.45}},
        {"service_replaced", serviceReplaced, 30, 30, 25, continuous, {5.013, 20.013, 14.973, 15.013, 29.013},
            14.813, {300}, [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 15.45, 22.45, 28.45}},
        {"service_replaced_clock_again", serviceReplacedClockAgain, 30, 30, 25, continuous,
            {5.013, 20.013, 14.973, 15.013, 29.013}, 14.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 15.45, 22.45, 28.45}},
        {"service_replaced_twice", serviceReplacedTwice, 30, 30, 25, continuous,
            {5.013, 25.013, 15.013, 9.973, 10.013, 19.973, 20.013}, 19.813, {300},
            [=](double t) { return std::vector<int> {tone(t)}; }, {5.45, 12.45, 25.45}},
        joinedCase("ts_joined_10_s", "mpegts", 10),
        joinedCase("ts_joined_4_s", "mpegts", 4),
        joinedCase("ts_joined_0_8_s", "mpegts", 0.8),
        joinedCase("ps_joined_10_s", "mpeg", 10),
        joinedCase("ps_joined_4_s", "mpeg", 4),
        joinedCase("ps_joined_0_8_s", "mpeg", 0.8),
        {"clock_goes_back", clockGoesBack, 20, 20, 30,
            [](double t) { return frameOf(std::fmod(t, 10.0), 30); }, {5.011, 15.011, 10.011, 19.711}, 9.711,
            {300}, [=](double t) { return std::vector<int> {tone(std::fmod(t, 10.0))}; }, {5.45, 15.45}},
        {"clock_only_gap", clockOnlyGap, 12, 12, 25, [](double t) { return frameOf(t < 6 ? t : t + 12, 25); },
            {3.013, 7.013, 10.013}, 5.813, {300},
            [=](double t) { return std::vector<int> {tone(t < 6 ? t : t + 12)}; }, {3.45, 8.45, 11.45}},
    };
}

} // namespace fmtest::clocks
