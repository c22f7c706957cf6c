#pragma once
// Measuring a recorded tone: what SDL's disk driver wrote is interleaved float stereo;
// these helpers find the part that sounds and measure its pitch and level.

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace movietest {

struct ToneMeasure {
    double frequency = 0.0; // Hz, from rising zero crossings of the left channel
    double peak = 0.0; // largest |sample| of the left channel in the sounding part
    double seconds = 0.0; // length of the sounding part
};

inline std::vector<float> readFloatFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Interleaved stereo at `rate`. The sounding part runs from the first to the last
// sample above a small threshold; its ends are trimmed by 10 ms so that a fade at a
// block edge does not count. The pitch is the median distance between rising zero
// crossings (placed between samples by interpolation), so a gap of silence where the
// machine was too busy to feed the device does not bend it.
inline ToneMeasure measureTone(const std::vector<float>& stereo, int rate)
{
    ToneMeasure m;
    const size_t frames = stereo.size() / 2;
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(stereo[2 * i]) > 1e-3f) {
            first = std::min(first, i);
            last = i;
        }
    }
    const size_t trim = static_cast<size_t>(rate / 100);
    if (first >= frames || last <= first + 2 * trim) {
        return m;
    }
    first += trim;
    last -= trim;
    std::vector<double> periods;
    double previous = -1.0;
    for (size_t i = first + 1; i <= last; ++i) {
        const float a = stereo[2 * (i - 1)];
        const float b = stereo[2 * i];
        m.peak = std::max(m.peak, static_cast<double>(std::fabs(b)));
        if (a < 0.0f && b >= 0.0f) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (previous >= 0.0) {
                periods.push_back(at - previous);
            }
            previous = at;
        }
    }
    m.seconds = static_cast<double>(last - first) / rate;
    if (!periods.empty()) {
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        m.frequency = rate / periods[periods.size() / 2];
    }
    return m;
}

// One block of a sine tone, interleaved stereo, continuing from frame `start`.
inline std::vector<float> sineBlock(double frequency, double amplitude, int rate, int64_t start, int frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(start + i) / rate;
        const float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * t));
        out[2 * static_cast<size_t>(i)] = v;
        out[2 * static_cast<size_t>(i) + 1] = v;
    }
    return out;
}

} // namespace movietest
