/*
 * Provides windows of known colours for the X tests to record and reads the resulting movies back
 * for comparison. A test puts a ColourWindow up with showAt, which waits through waitFor and spin,
 * and later takes a frame with movieFrame and judges its pixels with near. The waits process Qt
 * events themselves, so they belong on the thread that owns the windows.
 */
#include "arecord_x/x_support.h"

#include "QuorvinMedia/image/LMImageSupport.h"
#include "output/output_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QWindow>

extern "C" {
#include <libswscale/swscale.h>
}

namespace xtest {

ColourWindow::ColourWindow(QColor left, QColor right, QColor bottom)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , left_(left)
    , right_(right)
    , bottom_(bottom)
{
    // Qt no longer clears the background, so paintEvent must cover each pixel. That is why the
    // second half is w - w / 2: a width of 5 splits into 2 and 3.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(0, 0, w / 2, h, left_);
    p.fillRect(w / 2, 0, w - w / 2, h, right_);
    if (bottom_.isValid()) {
        p.fillRect(0, h / 2, w, h - h / 2, bottom_);
    }
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // the event loop.
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool showAt(QWidget& window, const QRect& geometry)
{
    window.setGeometry(geometry);
    window.show();
    window.raise();
    const bool shown
        = waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }, 5000);
    // The server paints after the expose: give it a moment.
    spin(200);
    return shown;
}

QImage movieFrame(const QString& path, int index)
{
    QImage result;
    int seen = 0;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double) {
        // The count goes up for each decoded frame, also after the wanted one, because decoding
        // carries on to the end.
        if (seen++ != index) {
            return;
        }
        QImage rgb = lm::paddedImage(QSize(frame->width, frame->height), QImage::Format_RGB888);
        SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
            frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {rgb.bits(), nullptr, nullptr, nullptr};
        // Rows may be padded beyond three bytes a pixel, so the stride comes from the image.
        int dstStride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        sws_freeContext(sws);
        result = rgb;
    });
    return result;
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace xtest
