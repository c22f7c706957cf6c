// The preview audio output: the ring between decoder and audio thread, the speed and
// volume of the output chain, and playing through SDL's dummy and disk drivers.

#include "QuorvinMedia/audio/LMFIFODataBuffer.h"
#include "QuorvinMedia/audio/LMOutputAudioGraph.h"
#include "QuorvinMedia/audio/LMTimePitch.h"
#include "movie/tone_analysis.h"
#include "support/fixtures.h"

#include <QFileInfo>
#include <QStringList>
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> byteRamp(size_t n, uint8_t from = 0)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(LMFIFODataBuffer, ReadsInQueueOrderAcrossTheRingEnd)
{
    LMFIFODataBuffer fifo(64);
    const auto first = byteRamp(48);
    ASSERT_TRUE(fifo.appendBytes(first.data(), first.size()));
    std::vector<uint8_t> out(40);
    ASSERT_EQ(fifo.readBytes(out.data(), 40), 40u);
    EXPECT_EQ(out, std::vector<uint8_t>(first.begin(), first.begin() + 40));

    // 8 left, 40 more: the write wraps round the end of the storage.
    const auto second = byteRamp(40, 48);
    ASSERT_TRUE(fifo.appendBytes(second.data(), second.size()));
    EXPECT_EQ(fifo.length(), 48u);
    out.assign(48, 0);
    ASSERT_EQ(fifo.readBytes(out.data(), 48), 48u);
    EXPECT_EQ(out, byteRamp(48, 40));
    EXPECT_EQ(fifo.length(), 0u);
}

TEST(LMFIFODataBuffer, ShortReadFullRefusalAndClear)
{
    LMFIFODataBuffer fifo(8192);
    const auto data = byteRamp(3000);
    ASSERT_TRUE(fifo.appendBytes(data.data(), data.size()));
    std::vector<uint8_t> out(4096, 0xEE);
    EXPECT_EQ(fifo.readBytes(out.data(), 4096), 3000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[3000], 0xEE) << "bytes past the count are not the queue's to write";

    // A block that does not fit is refused whole rather than cut.
    const auto big = byteRamp(8193);
    EXPECT_FALSE(fifo.appendBytes(big.data(), big.size()));
    EXPECT_EQ(fifo.length(), 0u);

    ASSERT_TRUE(fifo.appendBytes(data.data(), 1000));
    fifo.clear();
    EXPECT_EQ(fifo.length(), 0u);
    EXPECT_EQ(fifo.readBytes(out.data(), 4096), 0u);
    // What comes after a clear is read, not what came before it.
    ASSERT_TRUE(fifo.appendBytes(data.data() + 7, 16));
    ASSERT_EQ(fifo.readBytes(out.data(), 4096), 16u);
    EXPECT_EQ(out[0], 7);
    // Once the reader has skipped the cleared bytes their room is free again.
    EXPECT_EQ(fifo.freeSpace(), 8192u);
}

TEST(LMFIFODataBuffer, OneWriterOneReaderKeepEveryByteInOrder)
{
    LMFIFODataBuffer fifo(1024);
    constexpr size_t kTotal = 1 << 20;
    std::thread writer([&] {
        uint8_t block[97];
        size_t sent = 0;
        while (sent < kTotal) {
            const size_t n = std::min(sizeof block, kTotal - sent);
            for (size_t i = 0; i < n; ++i) {
                block[i] = static_cast<uint8_t>((sent + i) * 7);
            }
            if (fifo.appendBytes(block, n)) {
                sent += n;
            } else {
                std::this_thread::yield();
            }
        }
    });
    size_t got = 0;
    size_t wrong = 0;
    uint8_t out[61];
    while (got < kTotal) {
        const size_t n = fifo.readBytes(out, sizeof out);
        for (size_t i = 0; i < n; ++i) {
            wrong += out[i] != static_cast<uint8_t>((got + i) * 7);
        }
        got += n;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
}

TEST(LMOutputAudioGraph, RateIsSplitOverTheTwoUnits)
{
    struct Case {
        float rate;
        float speed;
        float speed2;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f},
        {0.2f, std::sqrt(0.2f), std::sqrt(0.2f)},
        {0.001f, 0.1f, 0.1f},
        {4.5f, std::sqrt(4.5f), std::sqrt(4.5f)},
        {4.4f, 4.4f, 1.0f},
        {0.25f, 0.25f, 1.0f},
        {NAN, 1.0f, 1.0f},
    };
    auto graph = LMOutputAudioGraph::create();
    for (const Case& c : cases) {
        graph->setRate(c.rate);
        EXPECT_FLOAT_EQ(graph->rateForNode(graph->speedNode()), c.speed) << c.rate;
        EXPECT_FLOAT_EQ(graph->rateForNode(graph->speedNode2()), c.speed2) << c.rate;
        EXPECT_NEAR(graph->rate(), c.speed * c.speed2, 1e-6) << c.rate;
    }
}

TEST(LMOutputAudioGraph, ShortReadPlaysWhatCameAndCountsFrames)
{
    auto graph = LMOutputAudioGraph::create();
    EXPECT_EQ(graph->bufferFrames(), 0u);
    std::vector<float> one {0.25f, -0.25f};
    graph->writeSample(one.data(), 1);
    EXPECT_EQ(graph->bufferFrames(), 1u) << "8 bytes are one frame";
    graph->clearBuffer();
    EXPECT_EQ(graph->bufferFrames(), 0u);

    // 3000 bytes = 375 frames queued, 512 asked for.
    const auto tone = movietest::sineBlock(440, 0.5, 44100, 0, 375);
    graph->writeSample(tone.data(), 375);
    std::vector<float> out(1024, 9.0f);
    EXPECT_FALSE(graph->readSample(out.data(), 512));
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 750, out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(graph->bufferFrames(), 0u);
}

TEST(LMOutputAudioGraph, RenderAppliesTheOutputVolume)
{
    auto graph = LMOutputAudioGraph::create();
    graph->setVolume(0.5f);
    EXPECT_FLOAT_EQ(graph->volume(), 0.5f);
    std::vector<float> in(2 * 256, 0.8f);
    graph->writeSample(in.data(), 256);
    std::vector<float> out(2 * 256, 0.0f);
    graph->render(out.data(), static_cast<int>(out.size() * sizeof(float)));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v - 0.4f) < 1e-6f; }));
}

TEST(LMTimePitch, FactorsStayInTheFilterRange)
{
    struct Case {
        double rate;
        size_t count;
    };
    for (const Case c : {Case {1.0, 0}, Case {2.0, 1}, Case {0.5, 1}, Case {0.25, 2}, Case {0.1, 4},
             Case {0.01, 7}, Case {100.0, 1}, Case {10000.0, 2}, Case {20000.0, 3}}) {
        const auto f = LMTimePitch::tempoFactors(c.rate);
        ASSERT_EQ(f.size(), c.count) << c.rate;
        double product = 1.0;
        for (double x : f) {
            EXPECT_GE(x, 0.5) << c.rate;
            EXPECT_LE(x, 100.0) << c.rate;
            product *= x;
        }
        EXPECT_NEAR(product, c.rate, c.rate * 1e-9) << c.rate;
    }
}

// Speed changes the length, not the pitch; and the queue still counts frames as the
// movie wrote them, since the movie clock subtracts them from what it decoded.
TEST(LMOutputAudioGraph, SpeedKeepsPitchAndCountsWrittenFrames)
{
    struct Case {
        float rate;
        int blocks;
    };
    // 0.4 with 16 blocks makes more than the ring holds: the rest waits beside it.
    for (const Case c : {Case {2.0f, 22}, Case {0.4f, 6}, Case {0.4f, 16}}) {
        auto graph = LMOutputAudioGraph::create();
        graph->setRate(c.rate);
        constexpr int kBlock = 2048;
        for (int b = 0; b < c.blocks; ++b) {
            const auto tone = movietest::sineBlock(440, 0.5, 44100, int64_t {b} * kBlock, kBlock);
            graph->writeSample(tone.data(), kBlock);
        }
        const double written = kBlock * c.blocks;
        EXPECT_NEAR(static_cast<double>(graph->bufferFrames()), written, 0.05 * written) << c.rate;

        std::vector<float> played(graph->dataBuffer().length() / sizeof(float));
        ASSERT_EQ(graph->dataBuffer().readBytes(played.data(), played.size() * sizeof(float)),
            played.size() * sizeof(float));
        // The filters keep up to a few thousand frames back; the rest came out at the new
        // length (as far as the ring holds it).
        const double playedFrames = static_cast<double>(played.size() / 2);
        EXPECT_LE(playedFrames, std::min(written / c.rate, 32768.0)) << c.rate;
        EXPECT_GE(playedFrames, std::min((written - 8192) / c.rate, 32768.0)) << c.rate;
        // Playing them took their worth of written frames off the count.
        EXPECT_NEAR(
            static_cast<double>(graph->bufferFrames()), written - playedFrames * c.rate, 0.02 * written)
            << c.rate;
        const auto tone = movietest::measureTone(played, 44100);
        EXPECT_NEAR(tone.frequency, 440.0, 4.0) << c.rate;
        EXPECT_NEAR(tone.peak, 0.5, 0.05) << c.rate;
        graph->clearBuffer();
        EXPECT_EQ(graph->bufferFrames(), 0u);
    }
}

// A delegate that behaves like a movie: it refills in 2048-frame blocks while fewer
// than 2048 frames wait, writing from the thread that asks.
class ToneFeeder : public LMOutputAudioGraphDelegate {
public:
    explicit ToneFeeder(LMOutputAudioGraph* graph)
        : graph_(graph)
    { }
    void decodeMoreAudioDataToAudioOutput() override
    {
        calls.fetch_add(1);
        if (graph_->bufferFrames() < 2048) {
            const auto block = movietest::sineBlock(440, 0.8, 44100, written, 2048);
            graph_->writeSample(block.data(), 2048);
            written += 2048;
        }
    }
    std::atomic<int> calls {0};
    int64_t written = 0; // only the feed thread touches it while playing

private:
    LMOutputAudioGraph* graph_;
};

TEST(LMOutputAudioGraph, DummyDriverPullsThroughTheFeedThread)
{
    auto graph = LMOutputAudioGraph::create();
    ToneFeeder feeder(graph.get());
    graph->setDelegate(&feeder);
    graph->start();
    ASSERT_TRUE(graph->isStart()) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    // The dummy device consumes at its own pace; wait for a few blocks to go through.
    EXPECT_TRUE(fmtest::pollUntil([&] { return feeder.calls.load() > 8; }));
    graph->stop();
    EXPECT_FALSE(graph->isStart());
    const int callsAtStop = feeder.calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(feeder.calls.load(), callsAtStop) << "nothing is asked once stopped";
    EXPECT_GT(feeder.written, 0);
    // Played frames leave the queue: everything written is either played or still queued.
    EXPECT_LE(graph->bufferFrames(), static_cast<uint64_t>(feeder.written));
    EXPECT_LT(graph->bufferFrames(), static_cast<uint64_t>(feeder.written)) << "the device took some";
    graph->setDelegate(nullptr);

    // start and stop alternate any number of times.
    graph->start();
    EXPECT_TRUE(graph->isStart());
    graph->stop();
    EXPECT_FALSE(graph->isStart());
}

// The dummy driver has one output device: graphs that start while another plays are
// refused, and the refusal is told once, not once a graph (a preview session said it a
// dozen times).
TEST(LMOutputAudioGraph, ARefusedDeviceIsToldOnce)
{
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
    auto playing = LMOutputAudioGraph::create();
    ToneFeeder feeder(playing.get());
    playing->setDelegate(&feeder);
    playing->start();
    const bool started = playing->isStart();
    std::vector<std::shared_ptr<LMOutputAudioGraph>> refused;
    for (int i = 0; i < 3; ++i) {
        refused.push_back(LMOutputAudioGraph::create());
        refused.back()->start();
    }
    const bool anotherStarted
        = std::any_of(refused.begin(), refused.end(), [](const auto& graph) { return graph->isStart(); });
    playing->stop();
    playing->setDelegate(nullptr);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(started) << SDL_GetError();
    ASSERT_FALSE(anotherStarted) << "the dummy driver opened a second device";
    // Once in the process: none here when an earlier test was refused already.
    EXPECT_LE(lines.filter(QStringLiteral("AUGraphInitialize")).size(), 1) << lines.join('\n').toStdString();
}

// The disk driver writes what was played to a file: a 440 Hz tone at volume 0.5 must
// come out at 440 Hz and half its level.
TEST(LMOutputAudioGraph, DiskDriverRecordsTheToneAtTheVolume)
{
    fmtest::TempDir dir;
    const QString file = dir.file("played.raw");
    // SDL reads its driver when the audio subsystem comes up; the graphs of earlier
    // tests are gone, so it comes up again here with these settings.
    const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(file));
    {
        auto graph = LMOutputAudioGraph::create();
        ToneFeeder feeder(graph.get());
        graph->setDelegate(&feeder);
        graph->setVolume(0.5f);
        graph->start();
        ASSERT_TRUE(graph->isStart()) << SDL_GetError();
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        // One second of sound reaches the file, however long the machine takes.
        EXPECT_TRUE(fmtest::pollUntil([&] { return QFileInfo(file).size() >= 44100 * 8; }));
        graph->stop();
        graph->setDelegate(nullptr);
    }
    qputenv("SDL_AUDIODRIVER", oldDriver);
    const auto tone = movietest::measureTone(movietest::readFloatFile(file), 44100);
    EXPECT_GT(tone.seconds, 0.5);
    EXPECT_NEAR(tone.frequency, 440.0, 2.0);
    EXPECT_NEAR(tone.peak, 0.8 * 0.5, 0.01);
}

} // namespace
