#pragma once
// Clips whose every picture carries its own number, for the tests that check which picture
// a time shows: frame n of the clip's steady rate carries n in 16 black and white bars
// across the picture's middle (bit b in bar b, lowest on the left; the bars scale with the
// picture). Any rate, in MP4 or MOV (H.264 with B-pictures, as phones write it, on the
// muxer's clock or one of the movie's choosing: 1/30, 1/25, a phone's 1/600), Matroska
// (H.264), WebM (VP9), an MPEG transport stream (H.264; or with times on only some of its
// PES packets) or AVI (MPEG-4 or Motion JPEG, as cameras write it, on a clock that ticks
// once a picture); or at a variable rate, as a phone records when the light is low: some
// pictures dropped and the others a few milliseconds off their steady times, and a key
// picture just after a dropped one. The clips are made once per build (cachedFixture).
//
// The picture times are read back with ffprobe (the program, not the code under test), so
// a test knows which picture a time must show (PictureTimes::shownAt): the last one whose
// stored time is at or before it, worked out in exact fractions of a second.

#include "support/fixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fmtest::numbered {

constexpr int kBars = 16;

// The lavfi source of `seconds` of numbered pictures at `rate` ("30", "30000/1001"),
// width x height (a multiple of 16 wide).
inline QString barsSource(const QString& rate, double seconds, int width, int height)
{
    return QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,"
                          "geq=lum='255*bitand(floor(N/pow(2\\,floor(X*%5/W)))\\,1)':cb=128:cr=128,"
                          "scale=%6:%7:flags=neighbor,format=yuv420p")
        .arg(width / 2)
        .arg(height / 2)
        .arg(rate)
        .arg(seconds)
        .arg(kBars)
        .arg(width)
        .arg(height);
}

// The frames a variable-rate clip drops: two in every ten, never two in a row.
inline bool droppedAtVariableRate(int n)
{
    return n % 10 == 4 || n % 10 == 7;
}

struct Clip {
    QString rate = QStringLiteral("30"); // pictures a second, as ffmpeg takes it
    QString container = QStringLiteral("mp4"); // mp4, mov, mkv, webm, ts or avi
    double seconds = 1.5;
    // Pictures dropped (droppedAtVariableRate) and the others moved -4, 0 or +4 ms off
    // their steady times, in turn.
    bool variable = false;
    int width = 320;
    int height = 180;
    // The picture coder: empty for the container's usual one (H.264; VP9 in WebM; MPEG-4
    // in AVI), or "mjpeg".
    QString codec = {};
    // The clock of an MP4 or MOV track, in ticks a second; 0 for the muxer's own choice
    // (90 kHz at a variable rate).
    int timescale = 0;
    // A picture made a key picture, the one before it dropped (0: none).
    int keyAfterDrop = 0;
    // A transport stream whose PES packets carry a time on every nth picture only (0: on
    // every one), as a recorder may write it.
    int timedEvery = 0;
    // An H.264 stream with B-pictures, as MP4 and MOV clips always have.
    bool bPictures = false;

    bool dropped(int n) const
    {
        return (variable && droppedAtVariableRate(n)) || (keyAfterDrop > 0 && n == keyAfterDrop - 1);
    }

    QString name() const
    {
        QString r = rate;
        r.replace('/', '_');
        QString more;
        if (!codec.isEmpty()) {
            more += QStringLiteral("-") + codec;
        }
        if (timescale > 0) {
            more += QStringLiteral("-clock%1").arg(timescale);
        }
        if (keyAfterDrop > 0) {
            more += QStringLiteral("-key%1").arg(keyAfterDrop);
        }
        if (timedEvery > 0) {
            more += QStringLiteral("-timed%1").arg(timedEvery);
        }
        if (bPictures) {
            more += QStringLiteral("-b");
        }
        return QStringLiteral("numbered-%1x%2-%3fps-%4s%5%6.%7")
            .arg(width)
            .arg(height)
            .arg(r)
            .arg(seconds)
            .arg(variable ? QStringLiteral("-variable") : QString())
            .arg(more)
            .arg(container);
    }
    // The same clip with every time its PES packets carry.
    Clip timed() const
    {
        Clip c = *this;
        c.timedEvery = 0;
        return c;
    }
};

// The ffmpeg arguments that make the clip, all but its output's path (for a clip whose
// times are stripped, those of the clip with every time).
inline QStringList encodeArgs(const Clip& c)
{
    QString filters = barsSource(c.rate, c.seconds, c.width, c.height);
    QStringList args {"-f", "lavfi", "-i"};
    const bool dropping = c.variable || c.keyAfterDrop > 0;
    if (dropping) {
        QString drops
            = c.variable ? QStringLiteral("eq(mod(n\\,10)\\,4)+eq(mod(n\\,10)\\,7)") : QStringLiteral("0");
        if (c.keyAfterDrop > 0) {
            drops += QStringLiteral("+eq(n\\,%1)").arg(c.keyAfterDrop - 1);
        }
        filters += QStringLiteral(",select='not(%1)'").arg(drops);
    }
    if (c.variable) {
        // The steady picture n at n / rate on a 90 kHz clock, then moved.
        filters += QStringLiteral(",settb=1/90000,"
                                  "setpts='PTS+360*(mod(floor(PTS*(%1)/90000+0.5)\\,3)-1)'")
                       .arg(c.rate);
    }
    args << filters;
    if (dropping) {
        args << "-fps_mode"
             << "passthrough";
    }
    if (c.keyAfterDrop > 0) {
        // The first picture at or after the dropped one's steady time.
        args << "-force_key_frames"
             << QStringLiteral("expr:gte(t,%1/(%2))*eq(n_forced,0)").arg(c.keyAfterDrop - 1).arg(c.rate);
    }
    if (c.container == QStringLiteral("webm")) {
        args << "-c:v"
             << "libvpx-vp9"
             << "-deadline"
             << "realtime"
             << "-cpu-used"
             << "8"
             << "-b:v"
             << "0"
             << "-crf"
             << "30"
             << "-row-mt"
             << "0"
             << "-threads"
             << "1";
    } else if (c.container == QStringLiteral("avi") || !c.codec.isEmpty()) {
        args << "-c:v" << (c.codec.isEmpty() ? QStringLiteral("mpeg4") : c.codec) << "-q:v"
             << "2";
        if (c.codec == QStringLiteral("mjpeg")) {
            args << "-pix_fmt"
                 << "yuvj420p";
        }
    } else {
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-threads"
             << "1";
        if (c.bPictures || c.container == QStringLiteral("mp4") || c.container == QStringLiteral("mov")) {
            args << "-bf"
                 << "2";
        }
    }
    if (c.container == QStringLiteral("mp4") || c.container == QStringLiteral("mov")) {
        const int timescale = c.timescale > 0 ? c.timescale : c.variable ? 90000 : 0;
        if (timescale > 0) {
            args << "-video_track_timescale" << QString::number(timescale);
        }
    }
    args << "-an";
    if (c.container == QStringLiteral("ts")) {
        args << "-f"
             << "mpegts";
    }
    return args;
}

// A transport stream's bytes with the times (PTS and DTS) taken out of every video PES
// header but every `every`th one, counted from the first: the header keeps its length,
// stuffing bytes standing where the times stood. Empty when the bytes are not 188-byte
// packets.
inline QByteArray keepPictureTimesEvery(QByteArray ts, int every)
{
    constexpr qsizetype kPacket = 188;
    if (ts.isEmpty() || ts.size() % kPacket != 0 || every < 1) {
        return {};
    }
    int pictures = 0;
    for (qsizetype at = 0; at < ts.size(); at += kPacket) {
        auto* p = reinterpret_cast<uint8_t*>(ts.data() + at);
        if (p[0] != 0x47) {
            return {};
        }
        const bool unitStart = (p[1] & 0x40) != 0;
        const int control = (p[3] >> 4) & 3;
        if (!unitStart || !(control & 1)) {
            continue;
        }
        const int payload = (control & 2) ? 5 + p[4] : 4;
        // The PES header: start code, a video stream's id, its length, two flag bytes and
        // the length of what follows them.
        if (payload + 9 > kPacket || p[payload] != 0 || p[payload + 1] != 0 || p[payload + 2] != 1
            || (p[payload + 3] & 0xf0) != 0xe0) {
            continue;
        }
        uint8_t* flags = p + payload + 7;
        const int headerLength = p[payload + 8];
        uint8_t* fields = p + payload + 9;
        const int times = (*flags & 0xc0) == 0xc0 ? 10 : (*flags & 0x80) ? 5 : 0;
        if (pictures++ % every != 0 && times > 0 && payload + 9 + headerLength <= kPacket
            && times <= headerLength) {
            std::copy(fields + times, fields + headerLength, fields);
            std::fill(fields + headerLength - times, fields + headerLength, uint8_t(0xff));
            *flags &= 0x3f;
        }
    }
    return ts;
}

// The clip, made once per build; empty (and a test failure) when ffmpeg fails.
inline QString clip(const Clip& c)
{
    if (c.timedEvery <= 0) {
        return cachedFixture(c.name(), encodeArgs(c));
    }
    const QString timed = clip(c.timed());
    return timed.isEmpty() ? QString() : cachedBytes(c.name(), [&] {
        QFile in(timed);
        return in.open(QIODevice::ReadOnly) ? keepPictureTimesEvery(in.readAll(), c.timedEvery)
                                            : QByteArray();
    });
}

// A clip of the usual length at a rate ("30", "30000/1001") in a container, steady or
// at a variable rate.
inline Clip clipOf(const char* rate, const char* container, bool variable = false)
{
    Clip c;
    c.rate = QString::fromLatin1(rate);
    c.container = QString::fromLatin1(container);
    c.variable = variable;
    return c;
}

// A clip on a clock that ticks once a picture: an AVI (MPEG-4, or Motion JPEG with
// `codec` "mjpeg") or a QuickTime movie whose track's clock is its rate, 3 s long.
inline Clip onPictureClock(const QString& rate, const QString& container, const QString& codec = {})
{
    Clip c;
    c.rate = rate;
    c.container = container;
    c.seconds = 3.0;
    c.codec = codec;
    c.timescale = container == QStringLiteral("avi") ? 0 : rate.toInt();
    return c;
}

// A phone's movie: 30 pictures a second at a variable rate on a 1/600 clock, with
// B-pictures, picture 127 dropped just before key picture 128 (its only key picture
// after the first), 5 s long.
inline Clip phoneWithGap()
{
    Clip c;
    c.container = QStringLiteral("mov");
    c.seconds = 5.0;
    c.variable = true;
    c.timescale = 600;
    c.keyAfterDrop = 128;
    return c;
}

// An H.264 transport stream of 10 s at 30 pictures a second whose PES packets carry a
// time on every fifth picture only; with B-pictures, as a broadcast's.
inline Clip timedEveryFifth(bool bPictures = false)
{
    Clip c;
    c.container = QStringLiteral("ts");
    c.seconds = 10.0;
    c.timedEvery = 5;
    c.bPictures = bPictures;
    return c;
}

// A time as an exact fraction of a second.
struct Fraction {
    int64_t num = 0;
    int64_t den = 1;
};

inline Fraction fraction(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 a = num < 0 ? -num : num;
    __int128 b = den;
    while (b != 0) {
        const __int128 r = a % b;
        a = b;
        b = r;
    }
    const __int128 g = a > 0 ? a : 1;
    return {int64_t(num / g), int64_t(den / g)};
}

inline Fraction operator+(Fraction a, Fraction b)
{
    return fraction(__int128(a.num) * b.den + __int128(b.num) * a.den, __int128(a.den) * b.den);
}

inline Fraction operator-(Fraction a, Fraction b)
{
    return a + Fraction {-b.num, b.den};
}

inline Fraction operator*(Fraction a, int64_t k)
{
    return fraction(__int128(a.num) * k, a.den);
}

inline Fraction operator*(Fraction a, Fraction b)
{
    return fraction(__int128(a.num) * b.num, __int128(a.den) * b.den);
}

inline bool operator<=(Fraction a, Fraction b)
{
    return __int128(a.num) * b.den <= __int128(b.num) * a.den;
}

inline bool operator<(Fraction a, Fraction b)
{
    return !(b <= a);
}

// A place the show gives in seconds as a double (a block's start, its length): the
// fraction it stands for, the simplest within a nanosecond (a length in microseconds, a
// frame rate's period; a double holds them within 1e-15 s).
inline Fraction fractionOf(double seconds)
{
    const bool negative = seconds < 0;
    const double x = std::fabs(seconds);
    // The continued fraction's convergents, until one is that close.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int i = 0; i < 64; ++i) {
        const double whole = std::floor(rest);
        const auto a = int64_t(whole);
        const int64_t p2 = a * p1 + p0;
        const int64_t q2 = a * q1 + q0;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (std::fabs(x - double(p1) / double(q1)) <= 1e-9 || rest - whole <= 0) {
            break;
        }
        rest = 1.0 / (rest - whole);
    }
    return fraction(negative ? -p1 : p1, q1);
}

// The pictures of a file's first video stream as ffprobe reads them: their times in
// presentation order (in the stream's time base), and the clock's start.
struct PictureTimes {
    bool ok = false;
    int64_t tbNum = 1;
    int64_t tbDen = 1;
    int64_t start = 0; // the stream's first time
    std::vector<int64_t> pts; // ascending

    // The index of the picture shown at `in` into the clip: the last whose stored time is
    // at or before it; the first for a time before it. A clock that counts 500 ticks a
    // second or more (a millisecond's, a phone's 1/600, 90 kHz) rounds the times it
    // stores to its tick, so a picture stored up to half a tick after the time is at it;
    // a coarser one counts the pictures themselves (1/25, 1/30), and their times are
    // exact. Never a picture's leeway.
    int shownAt(Fraction in) const
    {
        const Fraction tick = fraction(tbNum, tbDen);
        const bool rounds = tbDen >= 500 * tbNum;
        const Fraction latest = in + (rounds ? fraction(tbNum, 2 * tbDen) : Fraction {});
        const auto after = std::upper_bound(
            pts.begin(), pts.end(), latest, [&](Fraction t, int64_t p) { return t < tick * (p - start); });
        return after == pts.begin() ? 0 : int(after - pts.begin()) - 1;
    }
};

inline PictureTimes pictureTimes(const QString& path)
{
    PictureTimes times;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=time_base,start_pts:packet=pts",
            "-of", "default=noprint_wrappers=1", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return times;
    }
    bool started = false;
    for (const QByteArray& raw : probe.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("time_base=")) {
            const QList<QByteArray> parts = line.mid(10).split('/');
            if (parts.size() == 2) {
                times.tbNum = parts[0].toLongLong();
                times.tbDen = parts[1].toLongLong();
            }
        } else if (line.startsWith("start_pts=")) {
            times.start = line.mid(10).toLongLong(&started);
        } else if (line.startsWith("pts=")) {
            bool ok = false;
            const int64_t pts = line.mid(4).toLongLong(&ok);
            if (ok) {
                times.pts.push_back(pts);
            }
        }
    }
    std::sort(times.pts.begin(), times.pts.end());
    if (!started && !times.pts.empty()) {
        times.start = times.pts.front();
    }
    times.ok = !times.pts.empty() && times.tbNum > 0 && times.tbDen > 0;
    return times;
}

// The times of the clip's pictures: its own, or for a clip whose PES packets carry only
// some, those of the same clip with every time.
inline PictureTimes pictureTimesOf(const Clip& c)
{
    const QString path = clip(c.timed());
    return path.isEmpty() ? PictureTimes {} : pictureTimes(path);
}

// How many of the video packets of a file carry no time (ffprobe's N/A); -1 when ffprobe
// cannot read it.
inline int untimedPictures(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return -1;
    }
    int untimed = 0;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        untimed += line.trimmed().startsWith("N/A");
    }
    return untimed;
}

// The numbers the clip's pictures carry, in presentation order.
inline std::vector<int> carriedNumbers(const Clip& c, size_t pictures)
{
    std::vector<int> numbers;
    for (int n = 0; numbers.size() < pictures; ++n) {
        if (!c.dropped(n)) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

// A numbered clip on a show's photo track: its pictures' times and numbers, and its
// block's place (the block's length as the track publishes it, its transition first).
struct ShowClip {
    PictureTimes times;
    std::vector<int> numbers;
    double start = 0;
    double length = 0;
    double transition = 0;
    int lastNumber() const { return numbers.empty() ? -1 : numbers.back(); }
};

// The clip made (once per build) and its pictures' times and numbers read, its place in a
// show still to be set; its times are not ok when it could not be made or read.
inline ShowClip showClipOf(const Clip& c)
{
    ShowClip shown;
    if (!clip(c).isEmpty()) {
        shown.times = pictureTimesOf(c);
        shown.numbers = carriedNumbers(c, shown.times.pts.size());
    }
    return shown;
}

// The number the show's frame at `t` must carry: the picture of its clip at its time
// into the clip, the clip before's last picture over the first `outgoingPart` of a
// transition; -1 where a transition blends the two more than that.
inline int expectedAt(const std::vector<ShowClip>& clips, Fraction t, double outgoingPart)
{
    // As the track finds a block: a time at a block's end belongs to it.
    for (size_t i = 0; i < clips.size(); ++i) {
        const ShowClip& c = clips[i];
        const Fraction in = t - fractionOf(c.start);
        if (fractionOf(c.length) < in && i + 1 < clips.size()) {
            continue;
        }
        const Fraction transition = fractionOf(c.transition);
        if (in < transition) {
            const bool outgoing = in <= fractionOf(outgoingPart * c.transition);
            return i > 0 && outgoing ? clips[i - 1].lastNumber() : -1;
        }
        const int index = std::min(c.times.shownAt(in - transition), int(c.numbers.size()) - 1);
        return index < 0 ? -1 : c.numbers[size_t(index)];
    }
    return -1;
}

// The number read from bar centres across the middle row, `lightAt(x)` telling each
// centre's lightness from 0 (black) to 255 (white); -1 when a centre is neither dark nor
// light (not one of these pictures, or two blended).
inline int numberAcross(int width, const std::function<int(int x)>& lightAt)
{
    int code = 0;
    for (int b = 0; b < kBars; ++b) {
        const int light = lightAt((2 * b + 1) * width / (2 * kBars));
        if (light > 50 && light < 205) {
            return -1;
        }
        if (light >= 128) {
            code |= 1 << b;
        }
    }
    return code;
}

// The frame number a picture carries (of any size it was scaled to, the bars filling its
// width); -1 when it carries none.
inline int frameNumber(const QImage& picture)
{
    if (picture.isNull()) {
        return -1;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int y = rgb.height() / 2;
    return numberAcross(rgb.width(), [&](int x) { return qGray(rgb.pixel(x, y)); });
}

// The frame number of a decoded picture's luma plane (video range), as read back from a
// movie.
inline int frameNumber(const uint8_t* luma, int lineSize, int width, int height)
{
    const uint8_t* row = luma + static_cast<ptrdiff_t>(height / 2) * lineSize;
    return numberAcross(width, [&](int x) { return std::clamp((int(row[x]) - 16) * 255 / 219, 0, 255); });
}

// The numbers the pictures of a movie's first video stream carry, in order, as ffmpeg
// decodes them (scaled to width x height); empty when ffmpeg cannot read it.
inline std::vector<int> numbersReadBack(const QString& movie, int width = 320, int height = 180)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", movie, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
            QStringLiteral("scale=%1:%2").arg(width).arg(height), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        return {};
    }
    const QByteArray grey = ffmpeg.readAllStandardOutput();
    const qsizetype size = qsizetype(width) * height;
    std::vector<int> numbers;
    for (qsizetype at = 0; at + size <= grey.size(); at += size) {
        const auto* row
            = reinterpret_cast<const uint8_t*>(grey.constData() + at + qsizetype(height / 2) * width);
        numbers.push_back(numberAcross(width, [&](int x) { return int(row[x]); }));
    }
    return numbers;
}

// A movie's pictures held against a show of numbered clips: how many were checked (every
// frame but those a transition blends), how many of them on the outgoing side of a
// transition, and those not the picture due, the first dozen in words.
struct PicturesAgainstShow {
    int frames = 0; // the show's frames
    int checked = 0;
    int outgoing = 0;
    int wrongCount = 0;
    std::string wrong;
};

// `got` holds the numbers the movie's pictures carry, in order, one every `frameTime`.
inline PicturesAgainstShow picturesAgainst(
    const std::vector<ShowClip>& show, const std::vector<int>& got, Fraction frameTime, double outgoingPart)
{
    PicturesAgainstShow r;
    Fraction length;
    for (const ShowClip& c : show) {
        length = length + fractionOf(c.length);
    }
    // Every frame of the show (the one at its very end may be there, or not).
    while (frameTime * r.frames < length) {
        ++r.frames;
    }
    for (int k = 0; k < int(got.size()) && k < r.frames; ++k) {
        const Fraction t = frameTime * k;
        const int expected = expectedAt(show, t, outgoingPart);
        if (expected < 0) {
            continue;
        }
        ++r.checked;
        const auto clip = std::find_if(
            show.rbegin(), show.rend(), [&](const ShowClip& c) { return fractionOf(c.start) < t; });
        if (clip != show.rend() && t - fractionOf(clip->start) < fractionOf(clip->transition)) {
            ++r.outgoing;
        }
        const double seconds = double(t.num) / double(t.den);
        if (got[size_t(k)] != expected && ++r.wrongCount <= 12) {
            r.wrong += " frame " + std::to_string(k) + " (" + std::to_string(seconds)
                + " s): " + std::to_string(got[size_t(k)]) + " not " + std::to_string(expected) + ";";
        }
    }
    return r;
}

} // namespace fmtest::numbered
