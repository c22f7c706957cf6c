// Seeking in a stream without an index: a generated 1080p 25 fps H.264 transport stream at
// 16 Mbit/s with 10 s between key pictures (as a camcorder or TV recorder writes it). Each
// seek lands just before a key picture, the farthest from the one it decodes from; its
// cost is set beside the decode of one whole span between two key pictures, the most a
// seek by the key pictures' list should cost.
//
// Prints (processor time of the whole process: the decoder's threads counted):
//   ts_measure_ms: the file's one measuring pass (every packet read, none decoded)
//   ts_seek_ms: the median seek, to the picture 0.1 s before a key picture
//   ts_seek_worst_ms: the slowest of them
//   ts_span_decode_ms: decoding one 10 s span from its key picture, picture by picture
//   ts_seek_to_span: ts_seek_worst_ms / ts_span_decode_ms (at most 1)
//   ts_wrong_pictures: seeks that gave another picture than the one asked for

#include "BenchSupport.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kSeconds = 60;
constexpr int kFps = 25;
constexpr int kBits = 16;

double threadMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

bool makeStream(const QString& path)
{
    // Each picture carries its number in 16 blocks; noise keeps the bit rate up.
    const QString video
        = QStringLiteral("color=c=black:s=160x90:r=%1:d=%2,"
                         "geq=lum='255*bitand(floor(N/pow(2\\,floor(X*%3/W)))\\,1)':cb=128:cr=128,"
                         "scale=1920:1080:flags=neighbor,noise=alls=12:allf=t,format=yuv420p")
              .arg(kFps)
              .arg(kSeconds)
              .arg(kBits);
    return bench::runFfmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
        QStringLiteral("sine=f=440:r=48000:d=%1").arg(kSeconds), "-c:v", "libx264", "-preset", "ultrafast",
        "-b:v", "16M", "-maxrate", "16M", "-bufsize", "8M", "-g", "250", "-keyint_min", "250", "-x264-params",
        "scenecut=0", "-c:a", "mp2", "-f", "mpegts", path});
}

int frameCode(const AVFrame* frame)
{
    if (!frame || !frame->data[0]) {
        return -1;
    }
    int code = 0;
    const int y = frame->height / 2;
    for (int b = 0; b < kBits; ++b) {
        const int x = (2 * b + 1) * frame->width / (2 * kBits);
        if (frame->data[0][ptrdiff_t(y) * frame->linesize[0] + x] >= 128) {
            code |= 1 << b;
        }
    }
    return code;
}

std::shared_ptr<LMFFMedia> videoOf(const QString& path)
{
    const auto source = LMMediaSource::mediaWithPath(path);
    if (!source->open()) {
        return nullptr;
    }
    for (const auto& media : source->createMedias()) {
        if (media->hasVideo()) {
            return media;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QTemporaryDir dir;
    const QString path = dir.filePath("camcorder.ts");
    if (!dir.isValid() || !makeStream(path)) {
        return 1;
    }
    double t0 = threadMs();
    const auto measured = videoOf(path);
    const double measureMs = threadMs() - t0;
    if (!measured) {
        std::fprintf(stderr, "cannot open the stream\n");
        return 1;
    }
    const auto media = videoOf(path);
    std::vector<double> seeks;
    int wrong = 0;
    for (int key = 10; key < kSeconds; key += 10) {
        const fftime t = fftime(key) * 1000000 - 100000;
        t0 = threadMs();
        media->seek(t);
        const ff::SharedFrame frame = media->videoFrameAtTime(t);
        seeks.push_back(threadMs() - t0);
        wrong += frameCode(frame.get()) != int(t * kFps / 1000000) ? 1 : 0;
    }
    // One span decoded from its key picture.
    const auto span = videoOf(path);
    span->seek(20 * 1000000);
    t0 = threadMs();
    for (int n = 0; n < 250; ++n) {
        span->videoFrameAtTime(20 * 1000000 + fftime(n) * 1000000 / kFps);
    }
    const double spanMs = threadMs() - t0;
    std::sort(seeks.begin(), seeks.end());
    std::printf("ts_measure_ms: %.1f\n", measureMs);
    std::printf("ts_seek_ms: %.1f\n", seeks[seeks.size() / 2]);
    std::printf("ts_seek_worst_ms: %.1f\n", seeks.back());
    std::printf("ts_span_decode_ms: %.1f\n", spanMs);
    std::printf("ts_seek_to_span: %.2f\n", seeks.back() / spanMs);
    std::printf("ts_wrong_pictures: %d\n", wrong);
    return 0;
}
