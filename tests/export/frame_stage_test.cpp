// The export's drawing stage: frames drawn several at once are handed on in the order
// they came in, within the memory budget; through the timeline export, frames that finish
// out of order are still written in order, a cancel with frames in flight ends at once
// (the frames still drawn count as work under way until they are done), and an encoder
// that fails mid-way gives the export's one error.
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Convert/FrameDrawStage.h"
#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "export/export_support.h"
#include "output/output_probe.h"
#include "platform/foundation/ParallelBands.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <csignal>
#include <numeric>
#include <sys/resource.h>

using namespace exporttest;
using namespace std::chrono_literals;

namespace {

// A gate the test opens; draws wait on it (for at most `most`).
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool wait(std::chrono::milliseconds most)
    {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, most, [&] { return open_; });
    }

private:
    std::mutex mutex_; // guards open_
    std::condition_variable opened_;
    bool open_ = false;
};

VCMovieImage::Ptr numbered(int k)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(QColor(k, 0, 0));
    return LMImageMovieImage::imageWithImage(image);
}

int numberOf(const VCMovieImage::Ptr& frame)
{
    const auto* image = dynamic_cast<const LMImageMovieImage*>(frame.get());
    return image ? qRed(image->image().pixel(0, 0)) : -1;
}

// Every even frame is held back until the odd one after it has been drawn, so that
// frames finish out of order whenever two threads draw.
struct PairedDraws {
    static constexpr int kFrames = 40;
    std::array<Gate, kFrames> drawn;
    std::mutex mutex; // guards finishOrder
    std::vector<int> finishOrder;

    void draw(int k)
    {
        if (k % 2 == 0 && k + 1 < kFrames) {
            drawn[size_t(k + 1)].wait(2000ms);
        }
        {
            std::lock_guard lock(mutex);
            finishOrder.push_back(k);
        }
        drawn[size_t(k)].open();
    }
    bool finishedOutOfOrder()
    {
        std::lock_guard lock(mutex);
        return !std::is_sorted(finishOrder.begin(), finishOrder.end());
    }
};

} // namespace

TEST(FrameDrawStage, FramesThatFinishOutOfOrderAreHandedOnInOrder)
{
    PairedDraws draws;
    std::mutex mutex; // guards handedOn
    std::vector<int> handedOn;
    {
        FrameDrawStage stage(4, 1000);
        for (int k = 0; k < PairedDraws::kFrames; ++k) {
            stage.submit(
                [&, k] {
                    draws.draw(k);
                    return numbered(k);
                },
                [&](const VCMovieImage::Ptr& frame) {
                    std::lock_guard lock(mutex);
                    handedOn.push_back(numberOf(frame));
                },
                10);
        }
        stage.waitUntilIdle();
        EXPECT_EQ(stage.held(), 0);
    }
    std::vector<int> expected(PairedDraws::kFrames);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(handedOn, expected);
    EXPECT_TRUE(draws.finishedOutOfOrder());
}

// The frames held at once stay within the budget, whatever the number of threads; a
// frame larger than the whole budget is still let in alone.
TEST(FrameDrawStage, FramesHeldStayWithinTheBudget)
{
    struct Case {
        int threads;
        std::size_t budget, frame;
        int most;
    };
    const std::vector<Case> cases {
        {8, 30, 10, 3}, {2, 30, 10, 3}, {8, 5, 10, 1}, {1, 100, 10, 10}, {8, 1000, 10, 20}};
    for (const Case& c : cases) {
        FrameDrawStage stage(c.threads, c.budget);
        std::atomic<int> delivered {0};
        for (int k = 0; k < 20; ++k) {
            stage.submit(
                [k] {
                    std::this_thread::sleep_for(3ms);
                    return numbered(k);
                },
                [&](const VCMovieImage::Ptr&) { ++delivered; }, c.frame);
            EXPECT_LE(stage.held(), c.most);
        }
        stage.waitUntilIdle();
        EXPECT_EQ(delivered.load(), 20);
        EXPECT_LE(stage.mostHeld(), c.most) << c.threads << " threads, budget " << c.budget;
        EXPECT_GE(stage.mostHeld(), std::min(c.most, 2)) << "frames were held side by side";
    }
}

// A drawn frame waiting for its turn holds only its picture: the room its drawing took
// lets the next frames in while the encoder is slow to take it.
TEST(FrameDrawStage, ADrawnFrameCountsOnlyItsPicture)
{
    constexpr std::size_t kDrawing = 60; // each frame's cost while it is drawn
    FrameDrawStage stage(4, 130); // two frames in drawing; five once four are drawn
    Gate encoderFree;
    std::atomic<int> delivered {0};
    std::thread submitting([&] {
        for (int k = 0; k < 5; ++k) {
            stage.submit([k] { return numbered(k); },
                [&](const VCMovieImage::Ptr&) {
                    encoderFree.wait(60000ms);
                    ++delivered;
                },
                kDrawing);
        }
    });
    // Frame 0 waits in its hand-over; its 2x2 picture (16 bytes) leaves room for the
    // rest, which a drawn frame counted at its drawing's cost would not.
    EXPECT_TRUE(waitUntil([&] { return stage.held() == 5; }, 60s));
    encoderFree.open();
    submitting.join();
    stage.waitUntilIdle();
    EXPECT_EQ(delivered.load(), 5);
}

// Frames drawn side by side on half the cores or more keep their pixel work each on its
// own drawing thread; a stage that draws fewer at once (a large frame's) spreads it.
TEST(FrameDrawStage, FramesDrawnSideBySideKeepTheirBandsOnTheirThread)
{
    if (fm::parallelBandThreads() < 2 || fm::usableCores() < 2) {
        GTEST_SKIP() << "one core: every band runs on its caller";
    }
    const auto bandsPerCall = [](int threads, std::size_t budget) {
        FrameDrawStage stage(threads, budget);
        std::atomic<int> mostBands {0};
        for (int k = 0; k < 6; ++k) {
            stage.submit(
                [&, k] {
                    std::atomic<int> bands {0};
                    fm::parallelBands(64, 1, [&](int, int) {
                        ++bands;
                        std::this_thread::sleep_for(100us);
                    });
                    mostBands = std::max(mostBands.load(), bands.load());
                    return numbered(k);
                },
                [](const VCMovieImage::Ptr&) {}, 10);
        }
        stage.waitUntilIdle();
        return mostBands.load();
    };
    const int cores = fm::usableCores();
    EXPECT_EQ(bandsPerCall(cores, std::size_t(10) * cores), 1) << "side by side, bands were handed out";
    EXPECT_GT(bandsPerCall(cores, 10), 1) << "one frame at a time, its bands stayed on its thread";
}

TEST(FrameDrawStage, ADrawThatThrowsHandsOnAFailureInItsPlace)
{
    std::vector<QString> reasons;
    std::vector<int> numbers;
    FrameDrawStage stage(3, 1000);
    for (int k = 0; k < 6; ++k) {
        stage.submit(
            [k]() -> VCMovieImage::Ptr {
                if (k == 2) {
                    throw std::runtime_error("drawing fell over");
                }
                return numbered(k);
            },
            [&](const VCMovieImage::Ptr& frame) {
                reasons.push_back(frame->failureReason());
                numbers.push_back(numberOf(frame));
            },
            1);
    }
    stage.waitUntilIdle();
    ASSERT_EQ(reasons.size(), 6u);
    EXPECT_EQ(reasons[2], QStringLiteral("drawing fell over"));
    EXPECT_EQ(numbers, (std::vector<int> {0, 1, -1, 3, 4, 5}));
}

namespace {

// The main window as the export sees it, describing numbered grey frames that are drawn
// later; draws may be held back in pairs (out of order) or at a gate.
class DeferredTimeline : public TimelineConverterDelegate {
public:
    double duration = 40.0 / 30.0;
    PairedDraws* pairs = nullptr;
    Gate* gate = nullptr;
    bool noisy = false; // frames of noise, which no encoder packs small
    std::chrono::milliseconds describing {0}; // the work thread's time for each frame
    std::atomic<int> described {0};
    // Shared with the draws: a cancelled export lets its drawing threads finish the frames
    // they hold on their own, which may be after the test (and this timeline) is gone.
    struct Draws {
        std::atomic<int> drawing {0};
        std::atomic<int> drawn {0};
    };
    const std::shared_ptr<Draws> draws = std::make_shared<Draws>();
    std::atomic<int>& drawing = draws->drawing;
    std::atomic<int>& drawn = draws->drawn;

    double videoDuration() override { return duration; }
    MusicItems getMusicItemArrays() override { return {}; }
    QImage getVideoImageAtTime(double) override { return {}; }
    DeferredFrame getVideoFrameAtTime(double seconds) override
    {
        std::this_thread::sleep_for(describing);
        described.fetch_add(1);
        const int k = int(std::llround(seconds * 30));
        return [draws = draws, pairs = pairs, gate = gate, k, noisy = noisy] {
            draws->drawing.fetch_add(1);
            if (pairs && k < PairedDraws::kFrames) {
                pairs->draw(k);
            }
            if (gate) {
                gate->wait(10s);
            }
            QImage frame(160, 120, QImage::Format_RGB32);
            const int g = greyOfFrame(k);
            frame.fill(QColor(g, g, g));
            for (int y = 0; noisy && y < frame.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(frame.scanLine(y));
                for (int x = 0; x < frame.width(); ++x) {
                    row[x] = 0xff000000u | (quint32(x * 7919 + y * 104729 + k * 15485863) * 2654435761u >> 8);
                }
            }
            draws->drawn.fetch_add(1);
            return frame;
        };
    }
};

struct DeferredExport {
    std::shared_ptr<TimelineConverter> converter = TimelineConverter::create();

    DeferredExport(DeferredTimeline& timeline, const LMFFMovieFileOutputFormat& format = movFormat())
    {
        converter->setDelegate(&timeline);
        converter->setFormat(format);
    }
    ~DeferredExport() { converter->setDelegate(nullptr); }
    bool finish(std::chrono::seconds most = 120s)
    {
        return waitUntil([&] { return converter->isConvertFinished(); }, most);
    }
};

} // namespace

// The converting flag is set, as the main window sets it for an export: the frames are
// then drawn (and counted against the stage's budget) at the output's size.
class DrawnExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        fm::SharedState::instance().g_isConverting = true;
    }
    void TearDown() override
    {
        fm::SharedState::instance().g_isConverting = false;
        ExportTest::TearDown();
    }
};

TEST_F(DrawnExport, FramesThatFinishOutOfOrderAreWrittenInOrder)
{
    if (FrameDrawStage::exportThreads() < 2) {
        GTEST_SKIP() << "one core: frames are drawn one at a time";
    }
    PairedDraws pairs;
    DeferredTimeline timeline;
    timeline.pairs = &pairs;
    const QString path = out.file("out-of-order.mov");
    DeferredExport run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(run.finish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_TRUE(pairs.finishedOutOfOrder());
    int frames = 0;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double time) {
        const auto k = std::llround(time * 30);
        EXPECT_EQ(k, frames) << "frame " << frames << " is at its own time";
        EXPECT_NEAR(outtest::meanLuma(frame), lumaOfGrey(greyOfFrame(k)), 4.0) << "frame " << k;
        ++frames;
    });
    EXPECT_EQ(frames, PairedDraws::kFrames);
}

TEST_F(DrawnExport, CancelWithEightFramesInFlightEndsWithoutAFileWhileTheyStillDraw)
{
    Gate gate;
    DeferredTimeline timeline;
    timeline.duration = 10.0;
    timeline.gate = &gate;
    const QString path = out.file("cancel-in-flight.mov");
    DeferredExport run(timeline);
    run.converter->exportToFile(path);
    ASSERT_TRUE(waitUntil([&] { return timeline.described.load() >= 8; }));
    const int drawingAtOnce = std::min(8, FrameDrawStage::exportThreads());
    ASSERT_TRUE(waitUntil([&] { return timeline.drawing.load() >= drawingAtOnce; }));
    const auto cancelled = std::chrono::steady_clock::now();
    run.converter->cancel();
    // The frames in drawing are held until the gate opens: the export must end without them.
    const bool finished = run.finish(60s);
    const auto took = std::chrono::steady_clock::now() - cancelled;
    const bool fileLeft = QFileInfo::exists(path);
    // The frames still in drawing are work under way, which the program's end waits for.
    const int underWay = fm::workUnderWay();
    gate.open();
    // The frames described before the cancel are still drawn (and not handed on); they
    // use the timeline, which must outlive them.
    OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waitUntil([&] { return timeline.drawn.load() == timeline.described.load(); }));
    EXPECT_GE(underWay, drawingAtOnce);
    EXPECT_TRUE(fm::waitForWorkUnderWay(30s)) << fm::workUnderWay() << " pieces still under way";
    ASSERT_TRUE(finished) << "still running "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms after the cancel";
    EXPECT_TRUE(run.converter->isCanceled());
    EXPECT_FALSE(fileLeft);
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// The export asks for many frames ahead of the encoder; after a cancel the work thread
// describes none of those still waiting for it, so it is free again at once.
TEST_F(DrawnExport, ACancelDropsTheFramesAskedForAheadOnTheWorkThread)
{
    DeferredTimeline timeline;
    timeline.duration = 10.0;
    timeline.describing = 20ms;
    DeferredExport run(timeline);
    run.converter->exportToFile(out.file("cancel-ahead.mov"));
    ASSERT_TRUE(waitUntil([&] { return timeline.described.load() >= 5; }));
    run.converter->cancel();
    ASSERT_TRUE(run.finish());
    // The export has sought its source back: of the frames it asked for, only the one
    // being described then may still be.
    const int atEnd = timeline.described.load();
    OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
    EXPECT_LE(timeline.described.load(), atEnd + 1)
        << "frames asked for before the cancel were still described after it";
}

TEST_F(DrawnExport, AnEncoderThatFailsMidwayGivesTheFirstError)
{
    // A file-size limit makes write(2) fail as a full disk would, a few frames in.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    DeferredTimeline timeline;
    timeline.duration = 10.0;
    timeline.noisy = true;
    const QString path = out.file("full.mov");
    LMFFMovieFileOutputFormat format = movFormat(640, 480);
    format.video_bitrate = 8000000;
    DeferredExport run(timeline, format);
    run.converter->exportToFile(path);
    const bool finished = run.finish();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_TRUE(run.converter->errorString().startsWith("writing"))
        << run.converter->errorString().toStdString();
    EXPECT_GT(timeline.described.load(), 1) << "the failure came mid-way";
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}
