/*
 * Puts the dictionary-based recorder interface and a preview window on top of
 * VideoRecorderInternal, which does the recording. Cameras go out as dictionaries and come back
 * the same way, matched by "uniqueID". Finish and error reports travel from the internal recorder
 * through this object's thread to the delegate.
 */
#include "QuorvinARecord/camera/VideoRecorder.h"

#include "QuorvinARecord/camera/VideoCaptureView.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSide = 100;

} // namespace

VideoRecorder::VideoRecorder()
    : _videoRecorder(std::make_unique<VideoRecorderInternal>())
{
    // Reports from the capture thread reach the delegate on this object's thread.
    _videoRecorder->onFinished = [this](const QString& path, const QString& error) {
        // With `this` as the context, a report from another thread is queued, while one from this
        // thread runs at once. The strings are captured by value because the outer references may
        // be gone by then, and `_delegate` is read when the call runs.
        QMetaObject::invokeMethod(this, [this, path, error] {
            if (_delegate) {
                _delegate->recorderDidFinishFile(path, error);
            }
        });
    };
    _videoRecorder->onError = [this](const QString& error) {
        QMetaObject::invokeMethod(this, [this, error] {
            if (_delegate) {
                _delegate->recorderError(error);
            }
        });
    };
}

VideoRecorder::~VideoRecorder()
{
    // The preview view holds a raw pointer to the session inside `_videoRecorder` and polls it on
    // a timer, so the window and its child view must go first.
    delete _captureVideoWindow;
    _videoRecorder.reset();
}

QVariantList VideoRecorder::infoArrayForInputDevices(const QList<CaptureDevice>& devices)
{
    QVariantList list;
    for (const CaptureDevice& d : devices) {
        list.append(d.info());
    }
    return list;
}

// Gives the first device with the same id, or null. The result points into `devices` and is valid
// no longer than that list.
const CaptureDevice* VideoRecorder::findDevice(const QVariantMap& info, const QList<CaptureDevice>& devices)
{
    const QString id = info.value(QStringLiteral("uniqueID")).toString();
    for (const CaptureDevice& d : devices) {
        if (d.uniqueID == id) {
            return &d;
        }
    }
    return nullptr;
}

QVariantList VideoRecorder::videoInputDevices()
{
    return infoArrayForInputDevices(_videoRecorder->videoInputDevices());
}

void VideoRecorder::configVideoDevice(const QVariantMap& info)
{
    // The list needs a name here because `device` points into it. A camera that has gone since it
    // was listed is not found, and the current input stays as it is.
    const QList<CaptureDevice> devices = _videoRecorder->videoInputDevices();
    if (const CaptureDevice* device = findDevice(info, devices)) {
        _videoRecorder->configVideoDevice(*device);
    }
}

QString VideoRecorder::outputPath() const
{
    return _videoRecorder->outputPath();
}

void VideoRecorder::setOutputPath(const QString& path)
{
    _videoRecorder->setOutputPath(path);
}

void VideoRecorder::start()
{
    _videoRecorder->start();
}

void VideoRecorder::stop()
{
    _videoRecorder->stop();
}

void VideoRecorder::pause()
{
    _videoRecorder->pause();
}

bool VideoRecorder::isStart() const
{
    return _videoRecorder->isStart();
}

bool VideoRecorder::isPause() const
{
    return _videoRecorder->isPause();
}

VideoCaptureView* VideoRecorder::captureView()
{
    // Later calls return the same view. Nothing here shows the window; that is left to the caller.
    if (!_captureVideoView) {
        auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->resize(kPreviewSide, kPreviewSide);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        _captureVideoView = new VideoCaptureView(&_videoRecorder->session(), window);
        _captureVideoView->resize(kPreviewSide, kPreviewSide);
        layout->addWidget(_captureVideoView);
        window->installEventFilter(this);
        _captureVideoWindow = window;
    }
    return _captureVideoView;
}

bool VideoRecorder::eventFilter(QObject* watched, QEvent* event)
{
    // The move is just observed: the event is passed on, so the window still handles it.
    if (watched == _captureVideoWindow && event->type() == QEvent::Move && _delegate) {
        _delegate->recorderCaptureWindowDidMove(_captureVideoWindow->pos());
    }
    return QObject::eventFilter(watched, event);
}
