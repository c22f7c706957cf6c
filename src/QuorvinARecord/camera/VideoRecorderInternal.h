#pragma once
// VideoRecorderInternal: the camera recorder's working part: the pipeline (preset
// 640x480), its one camera input and its movie output. Setting the output path starts
// recording at once; stop finishes the file, waiting for it in 0.1 s steps for at most
// a few seconds, and stops the pipeline; while only previewing it stops at once.
//
// Threads: the owner thread (the companion's GUI thread). `onFinished` and `onError`
// arrive on the capture thread or the owner thread.
// Failure: a camera that cannot be opened stays the current input but is not added to
// the pipeline; a recording that cannot start or finish reports through onFinished
// with the error and still counts as finished.

#include "QuorvinARecord/camera/CaptureSession.h"

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class VideoRecorderInternal {
public:
    VideoRecorderInternal();
    ~VideoRecorderInternal();

    // The cameras, from /dev/video* unless a provider was set.
    QList<CaptureDevice> videoInputDevices() const;
    void setDeviceProvider(std::function<QList<CaptureDevice>()> provider)
    {
        provider_ = std::move(provider);
    }
    void configVideoDevice(const CaptureDevice& device);
    void setOutputPath(const QString& path);
    QString outputPath() const { return _session.outputPath(); }
    void start();
    void pause();
    void stop();
    bool isStart() const { return _session.isRunning(); }
    bool isPause() const { return isStart() && _session.isRecordingPaused(); }
    bool fileRecordingCompleted() const { return fileRecordingCompleted_.load(); }

    CaptureSession& session() { return _session; }
    const CaptureDevice* videoDeviceInput() const { return hasInput_ ? &inputDevice_ : nullptr; }

    std::function<void(const QString& path, const QString& error)> onFinished;
    std::function<void(const QString& error)> onError;

private:
    void checkAndStopRunning();

    CaptureSession _session;
    std::shared_ptr<CaptureDeviceInput> _videoDeviceInput;
    CaptureDevice inputDevice_;
    bool hasInput_ = false;
    std::atomic<bool> fileRecordingCompleted_ {true};
    std::function<QList<CaptureDevice>()> provider_;
};
