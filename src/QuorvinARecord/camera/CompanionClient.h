#pragma once
// CompanionClient: the companion program's end of the connection. It connects to the
// application, introduces a VideoRecorder of its own ("cameraRecorder", with the
// cameras and the recorder's state), then carries out each command it receives and
// answers with the recorder's state; finished files, errors and moves of the preview
// window go back as events. When the application goes away, the program quits.
//
// Threads: the companion's GUI thread.

#include "QuorvinARecord/camera/CompanionProtocol.h"
#include "QuorvinARecord/camera/VideoRecorder.h"

#include <QLocalSocket>
#include <QObject>

class CompanionClient : public QObject, public VideoRecorderDelegate {
    Q_OBJECT
public:
    CompanionClient();
    ~CompanionClient() override;

    bool connectToApplication(const QString& name);
    VideoRecorder& recorder() { return recorder_; }

    void recorderCaptureWindowDidMove(const QPoint& position) override;
    void recorderDidFinishFile(const QString& path, const QString& error) override;
    void recorderError(const QString& error) override;

private:
    void readCommands();
    void perform(const companion::Message& command);
    void send(const QString& op, const QCborMap& args = {});
    QCborMap state() const;

    VideoRecorder recorder_;
    QLocalSocket socket_;
    companion::MessageReader reader_ {companion::Direction::Commands};
};
