// Movie benchmark: the preview frame of a 1080p clip at the current time, with colour
// filters, as the preview asks for it: decode at the clock, convert, run the frame's
// effects and render the output picture. The clock moves on by one frame's audio
// between frames.
//
// Usage: movie_bench [clip]   (without a clip, a 1080p H.264 clip is made with ffmpeg)
// Prints, in mean milliseconds per frame:
//   preview_frame_1080p_decode_ms: the frame at the clock, decoded and converted
//   preview_frame_1080p_unfiltered_ms: the same, then rendered with neutral settings
//   preview_frame_1080p_filtered_ms: the same, then rendered with the colour filters

#include "BenchSupport.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QString makeClip(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("bench-1080p.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
            "testsrc2=s=1920x1080:r=25:d=6", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=6",
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
            path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QTemporaryDir dir;
    const QString clip = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeClip(dir);
    auto segment = clip.isEmpty() ? nullptr : LMSegmentMovie::movieWithPath(clip);
    if (!segment || !segment->ffmovie()->hasVideo()) {
        std::fprintf(stderr, "cannot open the clip\n");
        return 1;
    }
    auto movie = segment->ffmovie();
    auto effector = movie->effector();

    // Runs kFrames preview frames from 0.5 s (after a few to warm up), each with or
    // without rendering the finished picture; the mean milliseconds per frame.
    auto run = [&](bool render) -> double {
        constexpr int kWarmUp = 5;
        constexpr int kFrames = 100;
        constexpr int kFrameAudio = 44100 / 25;
        movie->setCurrentTime(500000);
        movie->flushOperation();
        std::vector<float> audio(kFrameAudio * 2);
        double total = 0;
        for (int i = 0; i < kWarmUp + kFrames; ++i) {
            bool ok = false;
            const auto start = std::chrono::steady_clock::now();
            movie->decodeCurrentImageWithAction([&](const LMMovieImage::Ptr& image) {
                ok = render ? !image->currentEffectQImage().isNull() : !image->currentCIImage().isNull();
            });
            const auto stop = std::chrono::steady_clock::now();
            if (!ok) {
                std::fprintf(stderr, "no picture at frame %d\n", i);
                return -1;
            }
            if (i >= kWarmUp) {
                total += std::chrono::duration<double, std::milli>(stop - start).count();
            }
            movie->readSample(audio, kFrameAudio);
        }
        return total / kFrames;
    };
    const double decode = run(false);
    const double unfiltered = run(true);
    effector->setSaturation(0.7f);
    effector->setBrightness(0.55f);
    effector->setContrast(0.3f);
    effector->setHue(0.6f);
    const double filtered = run(true);
    if (decode < 0 || unfiltered < 0 || filtered < 0) {
        return 1;
    }
    std::printf("preview_frame_1080p_decode_ms: %.2f\n", decode);
    std::printf("preview_frame_1080p_unfiltered_ms: %.2f\n", unfiltered);
    std::printf("preview_frame_1080p_filtered_ms: %.2f\n", filtered);
    return 0;
}
