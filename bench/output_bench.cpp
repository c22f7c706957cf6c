// Movie writing speed and memory: 300 frames of 1280x720 (10 s at 30 fps, with AAC
// audio) into an H.264 .mov, wall time; then resident memory growth over 3000 frames.
// libx264 touches its per-thread buffers bit by bit during its first ~1500 frames (the
// ffmpeg program shows the same rise on this picture, then stays flat), so the 3000
// frames are measured after that warm-up; the warm-up rise is printed on its own, and
// so is the growth of the memory the allocator has handed out (a leak shows there; the
// encoder's first touches of buffers it allocated at open do not).
#include "BenchSupport.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 44100;
constexpr int kFps = 30;

double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// A photo-like picture (soft gradients and shapes, a little grain) panning slowly, as a
// slideshow moves over its photos: work for the encoder's motion search, cheap to make.
class Scene {
public:
    Scene()
        : texture_(kWidth * 2, kHeight, QImage::Format_RGBA8888)
        , frame_(kWidth, kHeight, QImage::Format_RGBA8888)
    {
        uint32_t grain = 12345;
        for (int y = 0; y < texture_.height(); ++y) {
            auto* row = texture_.scanLine(y);
            for (int x = 0; x < texture_.width(); ++x) {
                grain = grain * 1664525u + 1013904223u;
                const int noise = int(grain >> 29) - 4;
                const double u = x / 160.0;
                const double v = y / 120.0;
                const double shade
                    = 0.5 + 0.25 * std::sin(u + 0.7 * std::cos(v)) + 0.25 * std::cos(1.3 * v - 0.4 * u);
                row[4 * x] = uint8_t(std::clamp(int(255 * shade) + noise, 0, 255));
                row[4 * x + 1]
                    = uint8_t(std::clamp(int(200 * (1 - shade) + 30 * std::sin(u * 3)) + noise, 0, 255));
                row[4 * x + 2] = uint8_t(std::clamp(int(120 + 100 * std::sin(v * 2 + u)) + noise, 0, 255));
                row[4 * x + 3] = 255;
            }
        }
    }

    const QImage& frame(int index)
    {
        const int shift = (index * 2) % kWidth;
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(frame_.scanLine(y), texture_.constScanLine(y) + 4 * shift, size_t(4 * kWidth));
        }
        return frame_;
    }

private:
    QImage texture_;
    QImage frame_;
};

struct Run {
    double seconds = 0;
    // Resident memory in MB when each of the marked frames was reached, and at the end.
    std::vector<int> marks;
    std::vector<double> resident;
    std::vector<double> heap;
};

bool writeMovie(const QString& path, int frames, Run& run)
{
    Scene scene;
    LMFFMovieFileOutput out(path);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = kWidth;
    format.height = kHeight;
    format.framerate = kFps;
    format.frameTime = 1;
    out.setMovieFormat(format);
    out.openVideo();
    out.openAudio();
    if (!out.isVideoOpen() || !out.isAudioOpen()) {
        std::fprintf(stderr, "encoders did not open\n");
        return false;
    }
    std::vector<float> audio(size_t(kRate / kFps) * 2);
    const auto begin = std::chrono::steady_clock::now();
    if (!out.startOutput()) {
        std::fprintf(stderr, "%s\n", qPrintable(out.lastError()));
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        if (std::find(run.marks.begin(), run.marks.end(), i) != run.marks.end()) {
            run.resident.push_back(residentMb());
            run.heap.push_back(heapInUseMb());
        }
        for (size_t s = 0; s < audio.size() / 2; ++s) {
            const double t = double(int64_t(i) * (kRate / kFps) + int64_t(s)) / kRate;
            audio[2 * s] = audio[2 * s + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 440 * t));
        }
        out.writeAudioData(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(audio.data()), audio.size() * sizeof(float)));
        if (!out.writeCGContext(scene.frame(i))) {
            break;
        }
    }
    run.resident.push_back(residentMb());
    run.heap.push_back(heapInUseMb());
    const bool ok = out.stopOutput();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(out.lastError()));
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's memory set up as in the application.
    fm::returnLargeBlocksWhenFreed();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QTemporaryDir dir;
    Run speed;
    if (!writeMovie(dir.filePath("bench.mov"), 300, speed)) {
        return 1;
    }
    std::printf("encode_300_frames_720p_s: %.2f\n", speed.seconds);
    QFile::remove(dir.filePath("bench.mov"));

    constexpr int kWarmUp = 1500;
    Run memory;
    memory.marks = {300, kWarmUp};
    if (!writeMovie(dir.filePath("long.mov"), kWarmUp + 3000, memory) || memory.resident.size() != 3) {
        return 1;
    }
    std::printf("rss_growth_3000_frames_mb: %.1f\n", memory.resident[2] - memory.resident[1]);
    std::printf("rss_encoder_warmup_300_to_1500_frames_mb: %.1f\n", memory.resident[1] - memory.resident[0]);
    std::printf("heap_in_use_growth_3000_frames_mb: %.1f\n", memory.heap[2] - memory.heap[1]);
    return 0;
}
