#pragma once
// Clips whose picture flashes and whose sound clicks at the same times, and where a
// movie's clicks lie against its picture as ffmpeg reads the movie back.
//
// A clip is 3 s at 25 pictures a second: black, with one white picture at 1 s and at 2 s;
// its sound is silence with a burst of a 1 kHz tone at each of those times, 20 ms long in
// a raised-cosine envelope, so the burst's energy is centred 10 ms after its start
// whatever a codec does to its edges. The distance of a burst's centre from its flash
// tells the sound's place against the picture to a few microseconds.

#include "support/fixtures.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace fmtest::flashclick {

constexpr int kFps = 25;
constexpr double kSeconds = 3.0;
// The burst's energy centre after its start.
constexpr double kBurstCentre = 0.010;

// The clip as `fileName`, its picture and sound encoded with `codecArgs` (codecs,
// container options; the output's extension picks the container unless they name one).
inline QString clip(const QString& fileName, const QStringList& codecArgs)
{
    const QString picture
        = QStringLiteral("color=c=black:s=160x90:r=%1:d=%2,"
                         "geq=lum='if(eq(mod(N\\,%1)\\,0)*gt(N\\,0)\\,235\\,16)':cb=128:cr=128,"
                         "format=yuv420p")
              .arg(kFps)
              .arg(kSeconds);
    const QString sound = QStringLiteral("aevalsrc='if(gte(t\\,0.5)*lt(mod(t\\,1)\\,0.02)\\,"
                                         "0.6*sin(2*PI*1000*t)*pow(sin(PI*mod(t\\,1)/0.02)\\,2)\\,0)':"
                                         "s=48000:d=%1")
                              .arg(kSeconds);
    return cachedFixture(
        fileName, QStringList {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound} + codecArgs);
}

namespace detail {

inline QByteArray output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return {};
    }
    return p.readAllStandardOutput();
}

// The first number of each line ffprobe prints (csv, one entry a line).
inline std::vector<double> numbers(const QByteArray& text)
{
    std::vector<double> found;
    for (const QByteArray& line : text.split('\n')) {
        bool ok = false;
        const double v = line.split(',').front().trimmed().toDouble(&ok);
        if (ok) {
            found.push_back(v);
        }
    }
    return found;
}

} // namespace detail

// The centre of the sound's energy between two times, in seconds from the first sample,
// of mono samples at `hz` whose first lies at `start`; NaN when it is silent there.
inline double burstCentre(const std::vector<float>& samples, double start, double hz, double from, double to)
{
    const auto first = std::max<long>(0, std::lround((from - start) * hz));
    const auto last = std::min<long>(long(samples.size()), std::lround((to - start) * hz));
    double energy = 0.0;
    double moment = 0.0;
    for (long i = first; i < last; ++i) {
        const double e = double(samples[size_t(i)]) * samples[size_t(i)];
        energy += e;
        moment += e * (double(i) / hz);
    }
    return energy > 0.0 ? moment / energy : NAN;
}

// Where a movie's clicks lie on its own clock as ffmpeg reads it: its first picture, the
// first picture of each flash, and the centre of the burst around each flash, in seconds.
struct Clicks {
    double firstPicture = 0.0;
    std::vector<double> flashes;
    std::vector<double> bursts; // one per flash
    QString error; // why it could not be read; empty when read

    // A burst's place against the movie's first picture, in milliseconds. A movie made
    // from the clip starts with the clip's first picture, so its bursts lie as far from
    // its start as the clip's do from the clip's start, when the sound is beside its
    // picture (and its flashes are where its picture clock puts them: NTSC's 1001/30000 s
    // pictures show the flash at 1.001 s).
    double burstFromStartMs(size_t i) const { return (bursts[i] - firstPicture) * 1000.0; }
    // A burst against its flash, in milliseconds: 0 in a clip whose picture and sound
    // were made together.
    double burstFromFlashMs(size_t i) const { return (bursts[i] - flashes[i] - kBurstCentre) * 1000.0; }
};

inline Clicks clicksOf(const QString& movie)
{
    Clicks r;
    const std::vector<double> times = detail::numbers(detail::output(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time", "-of",
            "csv=p=0", movie}));
    constexpr int kSide = 16 * 9;
    const QByteArray grey = detail::output(QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", movie, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
            "scale=16:9", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const size_t pictures = std::min(times.size(), size_t(grey.size() / kSide));
    bool lit = false;
    for (size_t i = 0; i < pictures; ++i) {
        int sum = 0;
        for (int p = 0; p < kSide; ++p) {
            sum += uint8_t(grey[qsizetype(i) * kSide + p]);
        }
        const bool bright = sum / kSide > 128;
        if (bright && !lit) {
            r.flashes.push_back(times[i]);
        }
        lit = bright;
    }
    // The sound's first frame, and its rate: the decoded samples follow on from there.
    const std::vector<double> first = detail::numbers(detail::output(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "frame=best_effort_timestamp_time",
            "-read_intervals", "%+#200", "-of", "csv=p=0", movie}));
    const std::vector<double> rate = detail::numbers(detail::output(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate", "-of", "csv=p=0",
            movie}));
    const QByteArray pcm = detail::output(QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", movie, "-map", "0:a:0", "-ac", "1", "-f", "f32le", "-"});
    if (times.empty() || r.flashes.empty() || first.empty() || rate.empty() || rate.front() <= 0
        || pcm.isEmpty()) {
        r.error = QStringLiteral("%1: %2 flashes, %3 bytes of sound")
                      .arg(movie)
                      .arg(r.flashes.size())
                      .arg(pcm.size());
        return r;
    }
    r.firstPicture = *std::min_element(times.begin(), times.end());
    std::vector<float> samples(size_t(pcm.size()) / sizeof(float));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(float));
    for (const double flash : r.flashes) {
        r.bursts.push_back(
            first.front() + burstCentre(samples, first.front(), rate.front(), flash - 0.2, flash + 0.3));
    }
    return r;
}

} // namespace fmtest::flashclick
