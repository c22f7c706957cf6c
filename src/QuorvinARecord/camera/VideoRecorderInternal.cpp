/*
 * Drives one capture session in which running the pipeline and recording a file are separate:
 * start() runs the pipeline, setOutputPath() begins a file, and stop() ends both.
 * `fileRecordingCompleted_` links them: it is cleared when a recording starts and set by the
 * session's finish report, possibly on the capture thread, which is why it is atomic.
 */
#include "QuorvinARecord/camera/VideoRecorderInternal.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr int kMaxPolls = 50;

} // namespace

VideoRecorderInternal::VideoRecorderInternal()
{
    _session.onFinished = [this](const QString& path, const QString& error) {
        fileRecordingCompleted_.store(true);
        if (onFinished) {
            onFinished(path, error);
        }
    };
    _session.onError = [this](const QString& error) {
        if (onError) {
            onError(error);
        }
    };
}

VideoRecorderInternal::~VideoRecorderInternal()
{
    // The callbacks stay set during both stops so that a finish report made then still gets
    // through. They capture `this`, so they are cleared afterwards.
    _session.stopRunning();
    _session.stopRecording();
    _session.onFinished = nullptr;
    _session.onError = nullptr;
}

QList<CaptureDevice> VideoRecorderInternal::videoInputDevices() const
{
    return provider_ ? provider_() : arecord::videoCaptureDevices();
}

void VideoRecorderInternal::configVideoDevice(const CaptureDevice& device)
{
    // The old input is detached and released before the new one is opened, so choosing the same
    // camera again does not open it twice.
    if (_videoDeviceInput) {
        _session.removeInput(_videoDeviceInput);
    }
    _videoDeviceInput.reset();
    inputDevice_ = device;
    hasInput_ = true;
    QString error;
    _videoDeviceInput = CaptureDeviceInput::create(device, error);
    if (_videoDeviceInput) {
        _session.addInput(_videoDeviceInput);
    } else {
        qWarning().noquote() << "camera:" << error;
        if (onError) {
            onError(error);
        }
    }
}

void VideoRecorderInternal::setOutputPath(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    QString error;
    const QFileInfo info(path);
    // With an existing folder /tmp, "/tmp/a.mov" passes, while "a.mov" (relative) and "/tmp" (a
    // folder) are rejected.
    if (!info.isAbsolute() || info.isDir() || !info.absoluteDir().exists()) {
        error = QStringLiteral("not a file path in an existing folder: %1").arg(path);
    } else if (_session.startRecording(path, error)) {
        fileRecordingCompleted_.store(false);
        return;
    }
    qWarning().noquote() << "camera recording:" << error;
    if (onFinished) {
        onFinished(path, error);
    }
}

void VideoRecorderInternal::start()
{
    // When paused, start() means resume and the file goes on. Otherwise it ends any current
    // recording, so setOutputPath() belongs after start().
    if (isPause()) {
        _session.resumeRecording();
        return;
    }
    _session.startRunning();
    _session.stopRecording();
}

void VideoRecorderInternal::pause()
{
    _session.pauseRecording();
}

void VideoRecorderInternal::stop()
{
    if (_session.isRecording()) {
        _session.stopRecording();
        checkAndStopRunning();
    } else {
        _session.stopRunning();
    }
}

void VideoRecorderInternal::checkAndStopRunning()
{
    // Blocks the caller for at most 50 x 100 ms = 5 s, and less once the file is reported finished
    // or the pipeline stops by itself.
    for (int i = 0; i < kMaxPolls && _session.isRunning() && !fileRecordingCompleted_.load(); ++i) {
        std::this_thread::sleep_for(kPoll);
    }
    _session.stopRunning();
}
