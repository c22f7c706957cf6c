// Decoding benchmark: follows a generated 1080p30 H.264 clip frame by frame through a
// media, the way preview and export walk a movie clip, pinned to one core (so the decoder
// runs one thread too). The same clip decoded by the ffmpeg program on the same core is
// printed for comparison.
//
// Prints:
//   decode_1080p_ms_per_frame: mean time to get the picture at each frame's time
//   ffmpeg_1080p_ms_per_frame: the ffmpeg program decoding the same clip (-threads 1)

#include "BenchSupport.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sched.h>

namespace {

constexpr int kFrames = 300; // 10 s at 30 fps

bool runFfmpeg(const QStringList& args, qint64* elapsedMs = nullptr)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start("ffmpeg", QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (elapsedMs) {
        *elapsedMs = timer.elapsed();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QTemporaryDir dir;
    const QString clip = dir.filePath("bench-1080p.mp4");
    if (!dir.isValid()
        || !runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", clip})) {
        return 1;
    }
    bench::pinToOneCore();

    auto medias = LMMediaSource::mediaWithPath(clip)->createMedias();
    if (medias.empty()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(clip));
        return 1;
    }
    auto media = medias.front();
    QElapsedTimer timer;
    timer.start();
    media->seek(0);
    int pictures = 0;
    int64_t lastPts = AV_NOPTS_VALUE;
    for (int n = 0; n < kFrames; ++n) {
        const ff::SharedFrame frame = media->videoFrameAtTime((n * int64_t(1000000) + 29) / 30);
        if (frame && frame->pts != lastPts) {
            lastPts = frame->pts;
            ++pictures;
        }
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (pictures != kFrames) {
        std::fprintf(stderr, "only %d of %d pictures delivered\n", pictures, kFrames);
        return 1;
    }
    std::printf("decode_1080p_ms_per_frame: %.2f\n", ms / kFrames);

    qint64 ffmpegMs = 0;
    if (runFfmpeg({"-threads", "1", "-i", clip, "-f", "null", "-"}, &ffmpegMs)) {
        std::printf("ffmpeg_1080p_ms_per_frame: %.2f\n", static_cast<double>(ffmpegMs) / kFrames);
    }
    return 0;
}
