// Capture speed.
// Screen: the whole 1280x720 screen of an X server (run it under
// `xvfb-run -a -s "-screen 0 1280x720x24"`) recorded through ScreenRecorder at 30
// frames a second into H.264 (libx264 ultrafast) for 10 s of wall time, while a window
// of the same process animates over the whole screen. Prints the frames written per
// second of wall time and the most frames that waited for encoding at once.
// Camera: a 640x480 test camera giving 30 frames a second in real time (lavfi's testsrc)
// recorded through the camera pipeline (H.264, veryfast) for 5 s of wall time, from a
// second after the recording's start; prints the frames recorded per second of wall time
// (camera_640x480_fps: 30 when the recorder keeps up with the camera).
#include "BenchSupport.h"
#include "QuorvinARecord/camera/CaptureDeviceInput.h"
#include "QuorvinARecord/camera/CaptureSession.h"
#include "QuorvinARecord/screen/ScreenRecorder.h"
#include "QuorvinARecord/screen/X11Display.h"
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kSeconds = 10;
constexpr int kCameraSeconds = 5;

// A moving gradient with a bouncing square: every frame differs from the one before.
class Animation : public QWidget {
public:
    Animation()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++step_;
            update();
        });
        timer_.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor::fromHsv(step_ % 360, 200, 220));
        g.setColorAt(1, QColor::fromHsv((step_ * 3 + 120) % 360, 180, 90));
        p.fillRect(rect(), g);
        const int x = (step_ * 7) % (width() - 200);
        const int y = (step_ * 5) % (height() - 200);
        p.fillRect(x, y, 200, 200, Qt::white);
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// Frames a second the camera pipeline records from a 30 fps 640x480 camera, or -1.
double cameraFramesPerSecond(const QString& path)
{
    const CaptureDevice device {QStringLiteral("Test picture"), QStringLiteral("bench"),
        CaptureSource {QStringLiteral("lavfi"), QStringLiteral("testsrc=size=640x480:rate=30,realtime"), {}}};
    QString error;
    const std::shared_ptr<CaptureDeviceInput> input = CaptureDeviceInput::create(device, error);
    if (!input) {
        std::fprintf(stderr, "capture_bench: camera: %s\n", qPrintable(error));
        return -1.0;
    }
    CaptureSession session;
    session.addInput(input);
    if (!session.startRecording(path, error)) {
        std::fprintf(stderr, "capture_bench: camera: %s\n", qPrintable(error));
        return -1.0;
    }
    // Counted from a second in: the test camera's clock starts when it is opened, and it
    // catches up in a burst when the recording starts later.
    QThread::msleep(1000);
    const int64_t first = session.capturedFrames();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < kCameraSeconds * 1000) {
        QThread::msleep(20);
    }
    const int64_t frames = session.capturedFrames() - first;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    session.stopRecording();
    session.stopRunning();
    return double(frames) / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
            "capture_bench needs an X display: run it under xvfb-run -a -s \"-screen 0 1280x720x24\"\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QSize screen = arecord::X11Display().screenSize();
    Animation animation;
    animation.setGeometry(0, 0, screen.width(), screen.height());
    animation.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setFramerate(30);
    if (!recorder.startWithOutputPath(
            dir.filePath("bench.mov.afh264"), QRectF(QPointF(0, 0), QSizeF(screen)), 1.0f)) {
        std::fprintf(stderr, "capture_bench: %s\n", qPrintable(recorder.lastError()));
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < kSeconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const int64_t frames = recorder.screenRecorder()->capturedFrames();
    if (!recorder.stop()) {
        std::fprintf(stderr, "capture_bench: %s\n", qPrintable(recorder.lastError()));
        return 1;
    }
    std::printf("screen: %dx%d\n", screen.width(), screen.height());
    std::printf("frames: %lld\n", static_cast<long long>(frames));
    std::printf("x11grab_720p_fps: %.1f\n", double(frames) / seconds);
    std::printf("capture_queue_max: %zu\n", recorder.screenRecorder()->maxWaitingFrames());
    const double camera = cameraFramesPerSecond(dir.filePath("camera.mov"));
    if (camera < 0) {
        return 1;
    }
    std::printf("camera_640x480_fps: %.1f\n", camera);
    return 0;
}
