// The voice-over recorder's costs.
// - aac_60s_cpu_s: CPU time of the recorder's writer thread for 60 s of 48 kHz stereo
//   handed in as fast as the writer takes it, resampled to 44.1 kHz and written as AAC
//   in fragmented MPEG-4 (the ffmpeg program takes about 1.7 s for the same job here).
// - callback_allocations: heap allocations (counted in operator new) made inside the
//   recorder's input callback during 10 s of recording from SDL's disk driver, which
//   reads a generated file as the microphone in real time.
// - dropped_buffers: blocks the callback had to drop in that run because the writer
//   fell a whole ring behind.
#include "BenchSupport.h"
#include "QuorvinARecord/audio/AudioRecorder.h"
#include "QuorvinARecord/audio/SDLAudioInputBackend.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
std::atomic<long> gAllocations {0};

void* countedAllocation(std::size_t size)
{
    if (tCounting) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Passes a backend's buffers on with allocation counting switched on around the call.
class CountingBackend : public AudioInputBackend, private AudioInputSink {
public:
    explicit CountingBackend(std::shared_ptr<AudioInputBackend> inner)
        : inner_(std::move(inner))
    { }
    QStringList inputDeviceNames() override { return inner_->inputDeviceNames(); }
    std::unique_ptr<AudioInputStream> openInput(
        const QString& name, AudioInputSink* sink, QString* error) override
    {
        sink_ = sink;
        return inner_->openInput(name, this, error);
    }
    long callbacks() const { return callbacks_.load(); }

private:
    void audioInputReceived(const float* samples, int frames, int channels, int sampleRate) override
    {
        tCounting = true;
        sink_->audioInputReceived(samples, frames, channels, sampleRate);
        tCounting = false;
        callbacks_.fetch_add(1, std::memory_order_relaxed);
    }

    std::shared_ptr<AudioInputBackend> inner_;
    AudioInputSink* sink_ = nullptr;
    std::atomic<long> callbacks_ {0};
};

// A fake input whose buffers the benchmark hands in itself.
class DirectBackend : public AudioInputBackend {
public:
    QStringList inputDeviceNames() override { return {QStringLiteral("Bench input")}; }
    std::unique_ptr<AudioInputStream> openInput(const QString&, AudioInputSink* sink, QString*) override
    {
        sink_ = sink;
        return std::make_unique<Stream>();
    }
    void deliver(const float* samples, int frames) { sink_->audioInputReceived(samples, frames, 2, kRate); }
    static constexpr int kRate = 48000;

private:
    class Stream : public AudioInputStream {
    public:
        AudioInputFormat format() const override { return {kRate, 2, 1024}; }
    };
    AudioInputSink* sink_ = nullptr;
};

class BufferClock : public AudioRecordClock {
public:
    int64_t nowNanoseconds() const override { return now.load(); }
    std::atomic<int64_t> now {1};
};

double aacCpuSeconds(const QString& folder)
{
    auto backend = std::make_shared<DirectBackend>();
    auto clock = std::make_shared<BufferClock>();
    AudioRecorder recorder(backend, clock);
    recorder.configAudioDevice(recorder.audioInputDevices().value(0).toMap());
    recorder.setOutputPath(folder + QStringLiteral("/sixty.m4a"));
    recorder.start();
    constexpr int kFrames = 1024;
    const int buffers = 60 * DirectBackend::kRate / kFrames;
    std::vector<float> samples(size_t(kFrames) * 2);
    uint32_t noise = 1;
    for (int b = 0; b < buffers; ++b) {
        for (int i = 0; i < kFrames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const float t = float(b * kFrames + i) / float(DirectBackend::kRate);
            const float v
                = 0.4f * std::sin(6.2831853f * 220.0f * t) + 0.05f * (float(noise >> 8) / 16777216.0f - 0.5f);
            samples[size_t(2 * i)] = v;
            samples[size_t(2 * i + 1)] = -v;
        }
        clock->now += int64_t(kFrames) * 1'000'000'000 / DirectBackend::kRate;
        backend->deliver(samples.data(), kFrames);
        if (b % 256 == 255) {
            // Stay inside the ring: the real input comes at its own pace.
            recorder.audioRecorder()->waitUntilWritten(60000);
        }
    }
    recorder.stop();
    recorder.audioRecorder()->waitUntilWritten(60000);
    if (recorder.audioRecorder()->droppedBuffers() != 0) {
        std::fprintf(stderr, "the AAC run dropped blocks\n");
    }
    return recorder.audioRecorder()->writerCpuSeconds();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // SDL reads its driver when its audio first starts: set before anything does.
    const QString input = dir.filePath(QStringLiteral("microphone.raw"));
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(input));
            return 1;
        }
        std::vector<float> samples(size_t(11 * 44100) * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.3f * std::sin(float(i / 2) * 0.0627f);
        }
        f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    }
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILEIN", input.toLocal8Bit());
    qputenv("SDL_DISKAUDIOFILE", dir.filePath(QStringLiteral("unused.raw")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;

    std::printf("aac_60s_cpu_s: %.3f\n", aacCpuSeconds(dir.path()));

    auto counting = std::make_shared<CountingBackend>(std::make_shared<SDLAudioInputBackend>());
    long callbacks = 0;
    uint64_t dropped = 0;
    {
        AudioRecorder recorder(counting);
        if (!recorder.configAudioDevice(recorder.audioInputDevices().value(0).toMap())) {
            std::fprintf(stderr, "the disk driver's input did not open\n");
            return 1;
        }
        recorder.setOutputPath(dir.filePath(QStringLiteral("ten.m4a")));
        recorder.start();
        QThread::sleep(10);
        recorder.stop();
        recorder.audioRecorder()->waitUntilWritten(60000);
        dropped = recorder.audioRecorder()->droppedBuffers();
        callbacks = counting->callbacks();
    }
    std::printf("callbacks: %ld\n", callbacks);
    std::printf("callback_allocations: %ld\n", gAllocations.load());
    std::printf("dropped_buffers: %llu\n", static_cast<unsigned long long>(dropped));
    return 0;
}
