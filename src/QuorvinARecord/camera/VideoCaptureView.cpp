/*
 * Polls the session for its latest preview picture and schedules a repaint when there is a new
 * one. refresh() keeps a shared reference in `shown_` and paintEvent draws from it, so the picture
 * stays alive between polls.
 */
#include "QuorvinARecord/camera/VideoCaptureView.h"

#include "QuorvinARecord/camera/CaptureSession.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// 1000 / 33 gives about 30 polls a second.
constexpr int kRefreshMs = 33;

} // namespace

VideoCaptureView::VideoCaptureView(CaptureSession* session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&timer_, &QTimer::timeout, this, &VideoCaptureView::refresh);
    timer_.start(kRefreshMs);
}

void VideoCaptureView::setBorderWidth(float width)
{
    _borderWidth = width;
    update();
}

void VideoCaptureView::setBorderColor(const QColor& color)
{
    _borderColor = color;
    update();
}

void VideoCaptureView::refresh()
{
    std::shared_ptr<const QImage> frame = session_ ? session_->previewFrame() : nullptr;
    // Compares pointers, not pixels, so an unchanged picture costs no repaint. A null session
    // gives null, which leaves just the background and border.
    if (frame != shown_) {
        shown_ = std::move(frame);
        update();
    }
}

void VideoCaptureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0, 0, 0, 26));
    if (shown_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), *shown_);
    }
    if (_borderWidth > 0 && _borderColor.isValid()) {
        // Twice the width on the bounds: the half inside shows.
        painter.setPen(QPen(_borderColor, 2.0 * double(_borderWidth)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect());
    }
}
