#pragma once
// RemoteVideoRecorder: the application's stand-in for the companion's VideoRecorder.
// Calls go out as commands; the answers it gives (cameras, started, paused, output
// path) are the last the companion reported, which it does after every command and
// whenever a file is finished, so the GUI thread never waits on the other process.
//
// Threads: the thread of the VideoRecorderTask that made it.

#include "QuorvinARecord/camera/CameraRecorder.h"

#include <QCborMap>
#include <QPointer>

#include <functional>

class RemoteVideoRecorder : public CameraRecorder {
public:
    using Send = std::function<void(const QString& op, const QCborMap& args)>;

    explicit RemoteVideoRecorder(Send send);

    QVariantList videoInputDevices() override;
    void configVideoDevice(const QVariantMap& info) override;
    QString outputPath() const override { return outputPath_; }
    void setOutputPath(const QString& path) override;
    void start() override;
    void stop() override;
    void pause() override;
    bool isStart() const override { return isStart_; }
    bool isPause() const override { return isPause_; }

    // From the companion's events.
    void setDevices(const QVariantList& devices) { devices_ = devices; }
    void setState(bool isStart, bool isPause, const QString& outputPath);

private:
    Send send_;
    QVariantList devices_;
    bool isStart_ = false;
    bool isPause_ = false;
    QString outputPath_;
};
