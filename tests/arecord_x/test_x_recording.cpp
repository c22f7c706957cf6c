// Screen and window recording against a real X server (Xvfb, 1280x720x24): movies of
// known test windows read back, the window fitting, and the chooser overlay.
#include "QuorvinARecord/screen/ScreenRecorder.h"
#include "QuorvinARecord/screen/SingleWindowRecorder.h"
#include "arecord_x/x_support.h"
#include "output/output_probe.h"
#include "support/fixtures.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

using namespace xtest;

namespace {

// Each pair of these colours differs by 140 or more in some channel, far beyond the tolerances
// used with near, so compression cannot turn one into another.
const QColor kRed(210, 30, 40);
const QColor kGreen(30, 190, 60);
const QColor kBlue(30, 50, 200);

// The screen rectangle (y up) of display rectangle `r` on the test screen.
QRectF screenRect(const QRect& r)
{
    // The height is asked of the display at each call. The same flip would also lead back from
    // screen to display coordinates.
    return arecord::flipRect(QRectF(r), arecord::X11Display().screenSize().height());
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Keeps the answers in order of arrival, so a test can check how many reports came as well as what
// they said.
class ChoiceDelegate : public ScreenRecorderDelegate {
public:
    void chooseWindowComplete(bool record) override { choices.push_back(record); }
    std::vector<bool> choices;
};

} // namespace

TEST(XRecording, WindowAtTenFramesASecondKeepsItsColourAndEveryFrame)
{
    SKIP_WITHOUT_X11();
    // Parks the pointer near the bottom right corner of the 1280 by 720 screen, outside the
    // window, so that a recorded cursor cannot cover the pixels read back.
    QCursor::setPos(1270, 710);
    ColourWindow window(kRed, kRed);
    ASSERT_TRUE(showAt(window, QRect(60, 80, 320, 240)));

    SingleWindowRecorder recorder;
    recorder.setFramerate(10);
    recorder.setRecordWindowID(int(window.winId()));
    ASSERT_TRUE(recorder.isWindowValid());
    // Display y 80 with height 240 becomes 720 - 80 - 240 = 400 when y runs upwards.
    EXPECT_EQ(recorder.windowRect(), screenRect(QRect(60, 80, 320, 240)));

    fmtest::TempDir dir;
    QElapsedTimer clock;
    // Has to start before the recording does, because the time it gives is used as an upper bound
    // for the movie's length.
    clock.start();
    ASSERT_TRUE(recorder.startWithOutputPath(dir.file("window.mov.afh264"), QRectF(), 1.0f))
        << recorder.lastError().toStdString();
    const GerneralScreenRecorder* engine = recorder.screenRecorder();
    // 2 s of window, however long the machine takes to capture twenty frames; then the stop
    // comes just after a capture, so that no time is left between the last frame and it.
    ASSERT_TRUE(waitFor([&] { return engine->capturedFrames() >= 20; }, 60000));
    const int64_t captured = engine->capturedFrames();
    ASSERT_TRUE(waitFor([&] { return engine->capturedFrames() != captured; }, 60000));
    // Read before the stop, so that time spent finishing the file does not loosen the bound on the
    // movie's duration.
    const double recorded = double(clock.nsecsElapsed()) / 1e9;
    ASSERT_TRUE(recorder.stop()) << recorder.lastError().toStdString();

    // The movie is found under the name without the last suffix that was passed to the start.
    const outtest::FileProbe probe = outtest::probeFile(dir.file("window.mov"));
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(video->packets(), recorder.screenRecorder()->capturedFrames())
        << "every captured frame is written";
    // Each frame lasts from its capture to the next, the first from the start: never less
    // than a tenth of a second (less the capture's 5 ms slack and a tick of rounding),
    // and all of them together no longer than the recording took.
    std::vector<int64_t> pts = video->pts;
    // Packets are stored in decoding order, which can differ from the order of display when the
    // encoder reorders frames. The gaps below make sense only between neighbours in time.
    std::sort(pts.begin(), pts.end());
    const double tick = av_q2d(video->timeBase);
    for (size_t i = 1; i < pts.size(); ++i) {
        EXPECT_GE(double(pts[i] - pts[i - 1]) * tick, 0.095 - tick) << "packet " << i;
    }
    // The sum of the least frame lengths. Unlike the gaps above, it also takes in the last frame,
    // which has no successor to measure against.
    EXPECT_GE(video->duration, double(video->packets()) * (0.095 - tick));
    EXPECT_LE(video->duration, recorded + tick);
    const QImage middle = movieFrame(dir.file("window.mov"), int(video->packets() / 2));
    ASSERT_FALSE(middle.isNull());
    EXPECT_TRUE(near(pixel(middle, 160, 120), kRed)) << pixel(middle, 160, 120).name().toStdString();
}

TEST(XRecording, ScreenRectangleAtHalfScaleIsUprightAndHalfSize)
{
    SKIP_WITHOUT_X11();
    QCursor::setPos(1270, 710);
    ColourWindow window(kRed, kRed, kBlue); // red above, blue below
    const QRect area(100, 100, 640, 360);
    ASSERT_TRUE(showAt(window, area));

    ScreenRecorder recorder;
    fmtest::TempDir dir;
    ASSERT_TRUE(recorder.startWithOutputPath(dir.file("screen.mov.mpeg4"), screenRect(area), 0.5f))
        << recorder.lastError().toStdString();
    // No count of frames is awaited here, since only the first one is examined.
    spin(500);
    ASSERT_TRUE(recorder.stop());

    const outtest::FileProbe probe = outtest::probeFile(dir.file("screen.mov"));
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // The codec matches the last suffix of the path given to the start.
    EXPECT_EQ(video->codec, "mpeg4");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    const QImage frame = movieFrame(dir.file("screen.mov"), 0);
    ASSERT_FALSE(frame.isNull());
    // The frame is 180 high, so row 40 lies in the upper half and row 140 in the lower. An
    // upside-down picture would swap the two colours.
    EXPECT_TRUE(near(pixel(frame, 160, 40), kRed, 20)) << pixel(frame, 160, 40).name().toStdString();
    EXPECT_TRUE(near(pixel(frame, 160, 140), kBlue, 20)) << pixel(frame, 160, 140).name().toStdString();
}

TEST(XRecording, WindowIsFittedIntoTheFrameOnBlack)
{
    SKIP_WITHOUT_X11();
    QCursor::setPos(1270, 710);
    ColourWindow window(kRed, kGreen);
    ASSERT_TRUE(showAt(window, QRect(50, 50, 400, 300)));
    SingleWindowRecorder recorder;
    recorder.setRecrodCursor(false);
    recorder.setRecordWindowID(int(window.winId()));
    SingleWindowRecorderInternal* engine = recorder.singleWindowRecorder();

    QImage frame(800, 300, QImage::Format_RGBX8888);
    // Calls the engine directly, with no encoder between, so the black borders can be compared
    // exactly. The 400 wide window fits at full size and covers columns 200 to 599.
    ASSERT_TRUE(engine->generateImageInContext(frame, QRectF()));
    for (const int x : {0, 199, 600, 799}) {
        EXPECT_EQ(pixel(frame, x, 150), QColor(Qt::black)) << "column " << x;
    }
    EXPECT_TRUE(near(pixel(frame, 201, 150), kRed));
    EXPECT_TRUE(near(pixel(frame, 598, 150), kGreen));

    // The new size fits at half scale into the same 400 columns, so the borders must stay where
    // they were although the window has doubled.
    window.resize(800, 600);
    spin(300);
    ASSERT_TRUE(engine->generateImageInContext(frame, QRectF()));
    // The whole window at half size: its middle (x 400) falls on the frame's middle.
    for (const int x : {0, 199, 601, 799}) {
        EXPECT_EQ(pixel(frame, x, 150), QColor(Qt::black)) << "column " << x;
    }
    // These points lie near the top and bottom and on both sides of the middle. A crop of the
    // window's top left part would show red at column 405, where green is expected.
    EXPECT_TRUE(near(pixel(frame, 205, 10), kRed));
    EXPECT_TRUE(near(pixel(frame, 395, 290), kRed));
    EXPECT_TRUE(near(pixel(frame, 405, 10), kGreen));
    EXPECT_TRUE(near(pixel(frame, 595, 290), kGreen));
}

TEST(XRecording, ChooserFollowsTheFrontWindowAndReportsTheChoice)
{
    SKIP_WITHOUT_X11();
    ColourWindow window(kBlue, kBlue);
    ASSERT_TRUE(showAt(window, QRect(100, 100, 300, 200)));
    SingleWindowRecorder recorder;
    ChoiceDelegate delegate;
    recorder.setDelegate(&delegate);

    const QList<arecord::X11WindowInfo> normal = recorder.normalWindowList();
    ASSERT_FALSE(normal.isEmpty());
    // The window just raised has to come first, which is what makes it the front window for the
    // chooser.
    EXPECT_EQ(normal.first().windowID, uint32_t(window.winId()));

    recorder.chooseWindow();
    SingleWindowChooseController* chooser = recorder.chooser();
    // Reads both geometries afresh at each call, so the same check serves after the window has
    // moved. Two pixels of leeway cover the rounding of centres.
    auto centredOn
        = [&] { return (chooser->geometry().center() - window.geometry().center()).manhattanLength() <= 2; };
    EXPECT_TRUE(waitFor(centredOn, 3000));
    // The window is already set while the overlay is up, before a button has been pressed.
    EXPECT_EQ(recorder.recordWindowID(), int(window.winId()));
    for (const arecord::X11WindowInfo& w : recorder.normalWindowList()) {
        EXPECT_NE(w.windowID, uint32_t(chooser->winId())) << "the overlay never follows itself";
    }

    window.move(700, 400);
    EXPECT_TRUE(waitFor(centredOn, 3000)) << "the overlay follows the window";
    EXPECT_TRUE(waitFor([&] { return chooser->windowOpacity() < 0.8; }, 3000)) << "the overlay pulses";

    chooser->cancelButton()->click();
    EXPECT_EQ(delegate.choices, std::vector<bool>({false}));
    // Cancelling takes back the window that was set provisionally; pressing start, further down,
    // keeps it.
    EXPECT_EQ(recorder.recordWindowID(), 0);
    EXPECT_FALSE(chooser->isVisible());

    recorder.chooseWindow();
    EXPECT_TRUE(waitFor(centredOn, 3000));
    chooser->startButton()->click();
    // The list still holds the earlier answer, so this also shows that each click reported just
    // once.
    EXPECT_EQ(delegate.choices, std::vector<bool>({false, true}));
    EXPECT_EQ(recorder.recordWindowID(), int(window.winId()));
}
