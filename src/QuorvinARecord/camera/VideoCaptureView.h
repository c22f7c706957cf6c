#pragma once
// VideoCaptureView: the camera preview. It fills with black at alpha 0.1, paints the
// last captured picture stretched over itself, and strokes a border of `borderWidth`
// inside its bounds when a border colour is set.
//
// Threads: the GUI thread; it polls the session's last picture on a timer.

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class CaptureSession;

class VideoCaptureView : public QWidget {
    Q_OBJECT
public:
    explicit VideoCaptureView(CaptureSession* session, QWidget* parent = nullptr);

    float borderWidth() const { return _borderWidth; }
    void setBorderWidth(float width);
    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor& color);
    // The picture painted last; null before the first one.
    std::shared_ptr<const QImage> shownFrame() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CaptureSession* session_;
    float _borderWidth = 0;
    QColor _borderColor;
    QTimer timer_;
    std::shared_ptr<const QImage> shown_;
};
