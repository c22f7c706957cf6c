// Audio effect and sample-point benchmark, on one core:
//   eq31_1s_stereo_ms: one second of 44.1 kHz stereo through the 31-band graphic
//     equaliser with every band set, one chain per channel, as a movie reads its sound
//     (blocks of 4096 frames); the median of 15 seconds after a first one.
//   eq31_first_1s_stereo_ms: that first second of the freshly made chain.
//   sample_points_10min_ms: the peak levels of a 10-minute movie (AAC 44.1 kHz stereo
//     with a small video) computed in process.
//
// Usage: audio_fx_bench [movie]   (without a movie, one is made with ffmpeg)

#include "BenchSupport.h"
#include "QuorvinMedia/audio/LMEffectAudioUnit.h"
#include "QuorvinMedia/movie/LMMovieEffectAudioUnits.h"
#include "QuorvinMedia/movie/LMStereoAudioEffect.h"
#include "QuorvinMedia/tasks/LMSamplePointTask.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct EqFigures {
    double first = 0; // the first second of a fresh chain
    double steady = 0; // the median of later seconds
};

EqFigures eq31OneSecondStereo()
{
    QVariantMap info {{"name", "Graphic EQ 31"}};
    int i = 0;
    for (const QVariant& band : LMEffectAudioUnit::getEffectSettingsByName("Graphic EQ 31")) {
        info.insert(band.toMap().value("name").toString(), (i++ % 2) ? 6.0 : -4.0);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> source(44100 * 2);
    for (float& v : source) {
        v = noise(rng);
    }
    // The chain is made once, as a movie makes it, and warmed by a first second.
    auto effect = LMStereoAudioEffect::create(lmEffectAudioUnitFactory(), info);
    if (!effect) {
        return {-1, -1};
    }
    EqFigures figures;
    std::vector<double> runs;
    for (int run = 0; run < 16; ++run) {
        std::vector<float> samples = source;
        const auto start = Clock::now();
        for (int done = 0; done < 44100; done += 4096) {
            const int frames = std::min(4096, 44100 - done);
            effect->process(samples.data() + 2 * done, frames);
        }
        if (run > 0) {
            runs.push_back(msSince(start));
        } else {
            figures.first = msSince(start);
        }
    }
    std::sort(runs.begin(), runs.end());
    figures.steady = runs[runs.size() / 2];
    return figures;
}

QString makeMovie(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("ten-minutes.mp4");
    const bool made = bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=5:d=600", "-f", "lavfi",
        "-i", "aevalsrc='0.4*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)':s=44100:d=600", "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", path});
    return made ? path : QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QTemporaryDir dir;
    const QString movie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeMovie(dir);
    bench::pinToOneCore();

    const EqFigures eq = eq31OneSecondStereo();
    std::printf("eq31_1s_stereo_ms: %.2f\n", eq.steady);
    std::printf("eq31_first_1s_stereo_ms: %.2f\n", eq.first);
    std::fflush(stdout);

    if (movie.isEmpty()) {
        return 1;
    }
    LMSamplePointTask task;
    const auto start = Clock::now();
    const std::optional<QByteArray> points = task.samplePointsFromPath(movie);
    const double ms = msSince(start);
    if (!points) {
        std::fprintf(stderr, "no sample points\n");
        return 1;
    }
    std::printf("sample_points_10min_ms: %.0f\n", ms);
    std::printf("sample_points_10min_count: %lld\n", static_cast<long long>(points->size() / sizeof(float)));
    return 0;
}
