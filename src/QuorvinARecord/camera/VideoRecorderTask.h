#pragma once
// VideoRecorderTask: the application's side of the camera companion. The first
// getCameraRecorder opens a private local socket and starts the companion program
// ("Ostrelle", beside the application's executable); it answers null until the
// companion has connected and handed over its recorder, then the stand-in that drives
// it. Only the process this task launched, running as the same user, is let in: every
// other connection is closed unread. stopTask ends the companion (terminate, then
// kill) when closing the connection does not end it, and removes the socket.
//
// Threads: the thread that makes the task, which must run an event loop (the GUI
// thread). Delegate reports arrive there.

#include "QuorvinARecord/camera/CompanionProtocol.h"
#include "QuorvinARecord/camera/RemoteVideoRecorder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProcess>

#include <memory>

class VideoRecorderTaskDelegate {
public:
    virtual ~VideoRecorderTaskDelegate() = default;
    virtual void cameraRecorderDidFinishFile(const QString& path, const QString& error)
    {
        Q_UNUSED(path);
        Q_UNUSED(error);
    }
    virtual void cameraRecorderError(const QString& error) { Q_UNUSED(error); }
    virtual void recorderCaptureWindowDidMove(const QPoint& position) { Q_UNUSED(position); }
};

class VideoRecorderTask : public QObject {
    Q_OBJECT
public:
    VideoRecorderTask();
    ~VideoRecorderTask() override;

    CameraRecorder* getCameraRecorder();
    void stopTask();

    VideoRecorderTaskDelegate* delegate() const { return _delegate; }
    void setDelegate(VideoRecorderTaskDelegate* delegate) { _delegate = delegate; }
    QProcess* cameraTask() const { return _cameraTask.get(); }
    QLocalServer* cameraConn() const { return _cameraConn.get(); }
    CameraRecorder* cameraRecorder() const { return _cameraRecorder.get(); }
    // Connections closed because their peer was not the companion.
    int refusedConnections() const { return refused_; }

private:
    bool listen();
    void acceptConnections();
    bool isCompanion(QLocalSocket* socket) const;
    void readEvents();
    void handle(const companion::Message& event);
    void send(const QString& op, const QCborMap& args);
    void dropPeer();

    VideoRecorderTaskDelegate* _delegate = nullptr;
    std::unique_ptr<QProcess> _cameraTask;
    std::unique_ptr<QLocalServer> _cameraConn;
    std::unique_ptr<RemoteVideoRecorder> _cameraRecorder;
    QPointer<QLocalSocket> peer_;
    std::unique_ptr<companion::MessageReader> reader_;
    int refused_ = 0;
};
