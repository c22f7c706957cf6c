#pragma once
// VideoRecorder: the camera recorder of this process: lists the cameras, records the
// chosen one into a movie (see VideoRecorderInternal) and shows a live preview in a
// small frameless window. In the application it runs inside the companion program,
// which VideoRecorderTask starts and drives.
//
// Threads: the GUI thread. Delegate reports arrive on the GUI thread.

#include "QuorvinARecord/camera/CameraRecorder.h"
#include "QuorvinARecord/camera/VideoRecorderInternal.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class VideoCaptureView;

class VideoRecorderDelegate {
public:
    virtual ~VideoRecorderDelegate() = default;
    virtual void recorderCaptureWindowDidMove(const QPoint& position) { Q_UNUSED(position); }
    // A movie was finished; `error` is empty when it is whole.
    virtual void recorderDidFinishFile(const QString& path, const QString& error)
    {
        Q_UNUSED(path);
        Q_UNUSED(error);
    }
    virtual void recorderError(const QString& error) { Q_UNUSED(error); }
};

class VideoRecorder : public QObject, public CameraRecorder {
    Q_OBJECT
public:
    VideoRecorder();
    ~VideoRecorder() override;

    VideoRecorderInternal* videoRecorder() const { return _videoRecorder.get(); }
    VideoRecorderDelegate* delegate() const { return _delegate; }
    void setDelegate(VideoRecorderDelegate* delegate) { _delegate = delegate; }

    QVariantList videoInputDevices() override;
    void configVideoDevice(const QVariantMap& info) override;
    QString outputPath() const override;
    void setOutputPath(const QString& path) override;
    void start() override;
    void stop() override;
    void pause() override;
    bool isStart() const override;
    bool isPause() const override;

    // The preview view, made on first request in a 100x100 frameless window.
    VideoCaptureView* captureView();
    QWidget* captureWindow() const { return _captureVideoWindow; }

    static QVariantList infoArrayForInputDevices(const QList<CaptureDevice>& devices);
    static const CaptureDevice* findDevice(const QVariantMap& info, const QList<CaptureDevice>& devices);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VideoRecorderDelegate* _delegate = nullptr;
    std::unique_ptr<VideoRecorderInternal> _videoRecorder;
    QPointer<VideoCaptureView> _captureVideoView;
    QPointer<QWidget> _captureVideoWindow;
};
