// Motion and crop editor benchmark, offscreen, as the main window drives the editor.
//
// Usage: editor_bench
// Prints:
//   motion_preview_fps: frames the editor showed per second while previewing the motion
//     of a 2 s clip of a generated 1920 x 1080 H.264 movie, output 1280 x 720
//   editor_gui_stall_max_ms: the worst lateness of a 10 ms timer on the GUI thread while
//     the editor opens on that clip and previews it
//   editor_open_ms, preview_start_ms: the GUI thread's time in the opening and in Play
//   crop_drag_event_ms: mean time to handle one move of a crop corner drag (the crop
//     written and the editor repainted), editor 1280 x 720, 1,000 moves

#include "BenchSupport.h"
#include "platform/foundation/NumericLocale.h"

#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/SharedState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The editor, counting the preview frames it is handed.
class CountingEditor : public MotionCropViewController {
public:
    using MotionCropViewController::MotionCropViewController;
    int frames = 0;
    void showPlayImage(const QImage& frame) override
    {
        if (!frame.isNull()) {
            ++frames;
        }
        MotionCropViewController::showPlayImage(frame);
    }
};

// The worst lateness of a 10 ms timer while it runs.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double late = clock_.nsecsElapsed() / 1e6 - 10.0;
            worst_ = std::max(worst_, late);
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    double worstMs() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double worst_ = 0;
};

void sendMouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent e(type, local, w->window()->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    auto catalogue = std::make_shared<RenderController>();
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_renderController.set(catalogue);
    shared.g_exportSize.set(QSizeF(1280, 720));

    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
    if (!bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=2", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", movie})) {
        return 1;
    }

    // --- the motion preview of the video clip ---
    double fps = 0;
    double stall = 0;
    {
        CountingEditor editor(nullptr, catalogue);
        editor.resize(1280, 720 + MotionCropViewController::kBarHeight);
        editor.updateDisplaySize(QSizeF(1280, 720));
        editor.show();
        app.processEvents();
        // The clip as the track holds it after its import.
        auto clip = PhotoLineItem::itemWithVideoPath(movie);
        clip->fixDuration();
        StallProbe probe;
        double openMs = 0;
        double playMs = 0;
        QTimer::singleShot(50, &editor, [&] {
            QElapsedTimer step;
            step.start();
            editor.startEdittingMotionOn(clip);
            openMs = step.nsecsElapsed() / 1e6;
            QTimer::singleShot(50, &editor, [&] {
                QElapsedTimer play;
                play.start();
                editor.previewMotionOrNot();
                playMs = play.nsecsElapsed() / 1e6;
            });
        });
        QElapsedTimer shown;
        bool started = false;
        QElapsedTimer guard;
        guard.start();
        while (guard.elapsed() < 20000) {
            app.processEvents(QEventLoop::AllEvents, 5);
            if (!started && editor.bIsPreviewingMotion()) {
                started = true;
                shown.start();
            }
            if (started && !editor.bIsPreviewingMotion()) {
                break;
            }
        }
        const double seconds = started ? shown.nsecsElapsed() / 1e9 : 0;
        fps = seconds > 0 ? editor.frames / seconds : 0;
        stall = probe.worstMs();
        std::printf("editor_open_ms: %.1f\n", openMs);
        std::printf("preview_start_ms: %.1f\n", playMs);
        editor.endEditting();
    }

    // --- a crop corner drag ---
    double dragMs = 0;
    {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        QPainter p(&photo);
        p.fillRect(photo.rect(), QColor(90, 140, 200));
        p.end();
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        photo.save(path, "JPG", 90);
        auto clip = PhotoLineItem::itemWithSourceImagePath(path, path);
        MotionCropViewController editor(nullptr, catalogue);
        editor.resize(1280, 720 + MotionCropViewController::kBarHeight);
        editor.updateDisplaySize(QSizeF(1280, 720));
        editor.show();
        editor.startEdittingCropOn(clip);
        app.processEvents();
        CropFrameView* view = editor.cropFrameView();
        const QPointF corner = view->mapToGlobal(QPointF(view->width() - 3, 3));
        sendMouse(
            view, QEvent::MouseButtonPress, view->mapFromGlobal(corner), Qt::LeftButton, Qt::LeftButton);
        constexpr int kMoves = 1000;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kMoves; ++i) {
            const double t = (i % 200) / 200.0; // in by up to 300 pt and back out
            const QPointF at = corner + QPointF(-300 * t, 200 * t);
            sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(at), Qt::NoButton, Qt::LeftButton);
            editor.repaint();
        }
        dragMs = clock.nsecsElapsed() / 1e6 / kMoves;
        sendMouse(
            view, QEvent::MouseButtonRelease, view->mapFromGlobal(corner), Qt::LeftButton, Qt::NoButton);
        editor.endEditting();
    }

    std::printf("motion_preview_fps: %.1f\n", fps);
    std::printf("editor_gui_stall_max_ms: %.1f\n", stall);
    std::printf("crop_drag_event_ms: %.3f\n", dragMs);
    return 0;
}
