// The screen recorder's loop, queue and pause with a fake picture source and a slow
// fake writer (no display needed); session checks; rectangle arithmetic.
#include "QuorvinARecord/screen/ScreenRecorder.h"
#include "QuorvinARecord/screen/SingleWindowRecorder.h"
#include "QuorvinARecord/screen/SingleWindowRecorderInternal.h"
#include "QuorvinARecord/screen/X11Display.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Takes each frame `delay` to write and remembers what it was given.
class SlowWriter : public MovieGeneratorWriter {
public:
    explicit SlowWriter(std::chrono::milliseconds delay)
        : delay_(delay)
    { }
    // The two strings are ignored, so this writer creates no file and a test can pass a made-up
    // name. The size is kept because the test reads it back and createImageBuffer needs it.
    bool startImageMovieGenerator(QSize size, const QString&, const QString&) override
    {
        size_ = size;
        return true;
    }
    QSize size() const { return size_; }
    QImage createImageBuffer() override { return QImage(size_, QImage::Format_RGBX8888); }
    // The sleep comes before the lock, so a test thread calling durations() is not held up for the
    // length of a write. A frame counts as written only once its delay is over. After
    // stopMovieGenerator the duration is still noted, but the answer is false.
    bool appendImageBuffer(const QImage&, MediaTime duration) override
    {
        std::this_thread::sleep_for(delay_);
        std::lock_guard lock(mutex_);
        durations_.push_back(duration.value);
        return !stopped_;
    }
    bool stopMovieGenerator() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        return true;
    }
    QString lastError() const override { return {}; }
    void setVideoPreset(const QString&) override { }

    // Returns a copy made under the lock, so the test may count and walk it while the recorder
    // goes on appending.
    std::vector<int64_t> durations() const
    {
        std::lock_guard lock(mutex_);
        return durations_;
    }
    bool stopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    const std::chrono::milliseconds delay_;
    QSize size_;
    mutable std::mutex mutex_; // guards durations_ and stopped_
    std::vector<int64_t> durations_;
    bool stopped_ = false;
};

class FakeGenerator : public GeneralMovieGenerator {
public:
    explicit FakeGenerator(std::shared_ptr<SlowWriter> writer)
        : writer_(std::move(writer))
    { }

protected:
    // Hands out the same writer at each call, whatever the path, so the pointer the test holds is
    // the one the recorder writes to.
    std::shared_ptr<MovieGeneratorWriter> makeWriter(const QString&) override { return writer_; }

private:
    std::shared_ptr<SlowWriter> writer_;
};

// Pictures come from nowhere: every frame is one colour.
class PaintingRecorder : public GerneralScreenRecorder {
public:
    bool generateImageInContext(QImage& context, const QRectF&) override
    {
        context.fill(Qt::darkCyan);
        return true;
    }

protected:
    // Answers yes without asking for a display, which lets the loop run on a machine that has
    // none.
    bool canCapture(QString&) override { return true; }
};

class PaintingScreenRecorder : public ScreenRecorder {
public:
    PaintingScreenRecorder()
        : ScreenRecorder(std::make_unique<PaintingRecorder>())
    { }
};

// The result shares ownership with the generator, so the test can still read it after the recorder
// has stopped. Both tests call this before starting the recording.
std::shared_ptr<SlowWriter> useSlowWriter(GerneralScreenRecorder& recorder, std::chrono::milliseconds delay)
{
    auto writer = std::make_shared<SlowWriter>(delay);
    recorder.setGenerator(std::make_shared<FakeGenerator>(writer));
    return writer;
}

} // namespace

TEST(ScreenRecorder, SlowWriterHoldsCaptureAtTenWaitingFrames)
{
    PaintingRecorder recorder;
    recorder.setFramerate(100);
    const auto writer = useSlowWriter(recorder, 40ms);
    ASSERT_TRUE(recorder.startScreenRecord("unused.mov", QRectF(0, 0, 65, 49), 0.5f));
    // Half of 65 by 49 is 32.5 by 24.5; the expected size drops the fractions to reach even
    // numbers.
    EXPECT_EQ(writer->size(), QSize(32, 24)) << "scaled, and even for the encoder";
    // Capture runs ahead of the writer until ten frames wait, then at the writer's pace,
    // not at 100 frames a second: one frame being written and ten waiting at the most.
    const auto ahead = [&] { return recorder.capturedFrames() - int64_t(writer->durations().size()); };
    ASSERT_TRUE(fmtest::pollUntil([&] { return ahead() >= 10; }));
    const size_t written = writer->durations().size();
    // Ten more writes of 40 ms take about 400 ms. A capture that was not held back would add some
    // 40 frames in that time at 100 a second, far beyond the bound checked next.
    ASSERT_TRUE(fmtest::pollUntil([&] { return writer->durations().size() >= written + 10; }));
    EXPECT_LE(ahead(), 11);
    ASSERT_TRUE(recorder.stopScreenRecord());
    // Exactly ten shows both that the limit was reached and that it was not passed at any time in
    // the recording.
    EXPECT_EQ(recorder.maxWaitingFrames(), 10u);
    // Stop has to drain the queue before it returns; if the waiting frames were dropped, the
    // writer's count would fall short.
    EXPECT_EQ(int64_t(writer->durations().size()), recorder.capturedFrames());
    EXPECT_TRUE(writer->stopped());
}

TEST(ScreenRecorder, PauseKeepsCapturedFramesAndStopWritesThem)
{
    PaintingScreenRecorder facade;
    GerneralScreenRecorder& recorder = *facade.screenRecorder();
    // A capture each 20 ms against 60 ms a write lets the backlog grow by about two frames per
    // write, so three waiting frames come soon.
    recorder.setFramerate(50);
    const auto writer = useSlowWriter(recorder, 60ms);

    facade.start(); // not recording: nothing happens
    EXPECT_FALSE(facade.isStart());
    ASSERT_TRUE(facade.startWithOutputPath("unused.mov", QRectF(0, 0, 32, 24), 1.0f));
    facade.start(); // recording, not paused: nothing happens
    EXPECT_TRUE(facade.isStart());
    EXPECT_FALSE(facade.isPause());

    // Capture runs ahead of the writer: frames wait.
    ASSERT_TRUE(fmtest::pollUntil(
        [&] { return recorder.capturedFrames() >= int64_t(writer->durations().size()) + 3; }));
    facade.pause();
    EXPECT_TRUE(facade.isPause());
    const int64_t captured = recorder.capturedFrames();
    const size_t written = writer->durations().size();
    // Long enough for five writes or fifteen captures, so a loop or queue that ignored the pause
    // would go past the one frame allowed below.
    std::this_thread::sleep_for(300ms);
    // Only a frame in flight at the pause (captured, or being written) lands.
    EXPECT_LE(recorder.capturedFrames(), captured + 1) << "capture idles while paused";
    EXPECT_LE(writer->durations().size(), written + 1) << "the queue is suspended";
    EXPECT_LT(int64_t(writer->durations().size()), recorder.capturedFrames())
        << "frames were waiting at the pause";

    facade.start(); // paused: resumes
    EXPECT_FALSE(facade.isPause());
    // Pauses again at once, so that the stop below happens in the paused state with frames still
    // likely to be queued.
    facade.pause();
    const int64_t atStop = recorder.capturedFrames();
    ASSERT_TRUE(facade.stop());
    EXPECT_FALSE(facade.isStart());
    // Stopping while paused must still write what was captured: nothing is dropped, and no further
    // frame is taken.
    EXPECT_EQ(int64_t(writer->durations().size()), atStop);
    EXPECT_TRUE(writer->stopped());
    // Frames last the time between captures: 1/50 s or more (less the 5 ms slack).
    for (const int64_t ns : writer->durations()) {
        // Durations are in nanoseconds: 20 ms between captures less 5 ms of slack is 15 ms.
        EXPECT_GE(ns, 15000000);
    }
}

TEST(ScreenRecorder, FrameIntervalNeverLongerThanAFifth)
{
    EXPECT_DOUBLE_EQ(GerneralScreenRecorder::frameInterval(30), 1.0 / 30);
    // Two frames a second would give 0.5 s, which is cut to 0.2 s. A rate of 0 lands on the same
    // limit instead of dividing by zero.
    EXPECT_DOUBLE_EQ(GerneralScreenRecorder::frameInterval(2), 0.2);
    EXPECT_DOUBLE_EQ(GerneralScreenRecorder::frameInterval(0), 0.2);
}

TEST(ScreenRecorder, WithoutAnX11SessionStartFailsAndWritesNothing)
{
    fmtest::TempDir dir;
    const QString path = dir.file("screen.mov.afh264");
    struct Case {
        const char* what;
        const char* display;
        const char* wayland;
        const char* session;
    };
    // DISPLAY alone does not decide: in the last two cases it is set, and a single sign of Wayland
    // in either of the other variables must be enough to refuse.
    const Case cases[] = {
        {"no display", nullptr, nullptr, nullptr},
        {"wayland socket", ":0", "wayland-0", nullptr},
        {"wayland session", ":0", nullptr, "wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop, so each case has an override of its own that ends with the
        // iteration.
        fmtest::EnvironmentOverride env;
        env.set("DISPLAY", c.display ? QByteArray(c.display) : QByteArray());
        env.set("WAYLAND_DISPLAY", c.wayland ? QByteArray(c.wayland) : QByteArray());
        env.set("XDG_SESSION_TYPE", c.session ? QByteArray(c.session) : QByteArray());
        ScreenRecorder screen;
        EXPECT_FALSE(screen.startWithOutputPath(path, QRectF(0, 0, 64, 64), 1.0f));
        EXPECT_TRUE(screen.lastError().contains(arecord::kNeedsX11Session))
            << screen.lastError().toStdString();
        EXPECT_FALSE(screen.isStart());
        SingleWindowRecorder window;
        // Without a session the window recorder has to answer with an empty list and window 0, so
        // choosing a front window is harmless and leaves nothing valid to record.
        EXPECT_TRUE(window.windowList().isEmpty());
        window.chooseFrontWindow();
        EXPECT_EQ(window.recordWindowID(), 0);
        EXPECT_FALSE(window.isWindowValid());
        EXPECT_FALSE(window.startWithOutputPath(path, QRectF(), 1.0f));
        // Both failed starts were given this path, so this also catches an empty file left behind
        // by a start that gave up late.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

// The flip takes the screen height less the rectangle's y and height: 720 - 20 - 360 = 340. The
// fitting uses the smaller of the two size ratios and centres the result.
TEST(ScreenRecorder, RectanglesFlipAndWindowsFitTheFrame)
{
    // Screen rectangles are y-up on a screen 720 high.
    EXPECT_EQ(arecord::flipRect(QRectF(10, 20, 640, 360), 720), QRectF(10, 340, 640, 360));
    // Flipping is its own inverse, so one function serves both directions: y 5 becomes 100 - 5 -
    // 11 = 84, and 84 becomes 5 again.
    EXPECT_EQ(arecord::flipRect(arecord::flipRect(QRectF(3, 5, 7, 11), 100), 100), QRectF(3, 5, 7, 11));

    struct Case {
        QSizeF window;
        QSizeF frame;
        QPointF topLeft;
        QPointF bottomRight;
    };
    // For the wide window the ratios are 400/800 and 300/300; the smaller, 0.5, gives 400 by 150
    // and leaves 150 rows, 75 above and 75 below.
    const Case cases[] = {
        {{400, 300}, {800, 300}, {200, 0}, {600, 300}}, // 200 black columns each side
        {{800, 600}, {800, 300}, {200, 0}, {600, 300}}, // the same window grown: half size
        {{800, 300}, {400, 300}, {0, 75}, {400, 225}}, // wide window: black rows
        {{320, 240}, {320, 240}, {0, 0}, {320, 240}},
    };
    for (const Case& c : cases) {
        const QTransform t = SingleWindowRecorderInternal::transform(c.window, c.frame);
        EXPECT_EQ(t.map(QPointF(0, 0)), c.topLeft);
        EXPECT_EQ(t.map(QPointF(c.window.width(), c.window.height())), c.bottomRight);
    }
    // An empty window has no ratio to scale by; the identity is expected in place of a division by
    // zero.
    EXPECT_TRUE(SingleWindowRecorderInternal::transform(QSizeF(0, 0), QSizeF(800, 300)).isIdentity());
}
