#include "QuorvinARecord/camera/VideoRecorderTask.h"

#include "QuorvinARecord/camera/VideoRecorderTaskSupport.h"

#include <QCborArray>
#include <QDebug>

#include <sys/socket.h>
#include <unistd.h>

using namespace companion;

namespace {

// stopTask() can use this wait three times, after closing, terminating and killing, so it may
// block for up to 3 x 2 s = 6 s.
constexpr int kTerminateWaitMs = 2000;

} // namespace

VideoRecorderTask::VideoRecorderTask() = default;

VideoRecorderTask::~VideoRecorderTask()
{
    stopTask();
}

CameraRecorder* VideoRecorderTask::getCameraRecorder()
{
    // The socket must be listening before the companion is launched, or the companion could find
    // nothing to connect to.
    if (!_cameraConn && !listen()) {
        return nullptr;
    }
    if (_cameraTask && _cameraTask->state() == QProcess::NotRunning) {
        // The companion went away: start another.
        _cameraTask.reset();
    }
    if (!_cameraTask) {
        _cameraTask = VideoRecorderTaskSupport::launchVideoRecorderTask(
            QString::fromLatin1(VideoRecorderTaskSupport::kCompanionProgram),
            QString::fromLatin1(VideoRecorderTaskSupport::kClientAction));
    }
    // This object keeps ownership, and dropPeer() destroys the recorder, so callers should ask
    // again instead of storing the pointer.
    return _cameraRecorder.get();
}

bool VideoRecorderTask::listen()
{
    QString why;
    const QString name = VideoRecorderTaskSupport::video_recorder_task_mach_name(&why);
    if (name.isEmpty()) {
        qWarning().noquote() << "camera companion: no private folder for its connection:" << why;
        return false;
    }
    auto server = std::make_unique<QLocalServer>();
    // The access option takes effect when listen() creates the socket, so it has to be set first.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        qWarning().noquote() << "camera companion: cannot listen on" << name << server->errorString();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &VideoRecorderTask::acceptConnections);
    // Stored once listening has succeeded; after a failure `_cameraConn` stays null and the next
    // getCameraRecorder() tries again.
    _cameraConn = std::move(server);
    return true;
}

bool VideoRecorderTask::isCompanion(QLocalSocket* socket) const
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so they do not depend on anything the peer sends. The
    // process id must be that of the launched process itself; a child of the companion would be
    // refused.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof peer) {
        return false;
    }
    return peer.uid == ::getuid() && _cameraTask && _cameraTask->state() != QProcess::NotRunning
        && qint64(peer.pid) == _cameraTask->processId();
}

void VideoRecorderTask::acceptConnections()
{
    while (QLocalSocket* socket = _cameraConn ? _cameraConn->nextPendingConnection() : nullptr) {
        // One connection at a time: even the companion is refused while `peer_` is set.
        if (!isCompanion(socket) || peer_) {
            ++refused_;
            qWarning() << "camera companion: refused a connection from a process it did not launch";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        peer_ = socket;
        // A new reader for each connection keeps leftover bytes or a failed state from carrying
        // over.
        reader_ = std::make_unique<MessageReader>(Direction::Events);
        connect(socket, &QLocalSocket::readyRead, this, &VideoRecorderTask::readEvents);
        connect(socket, &QLocalSocket::disconnected, this, &VideoRecorderTask::dropPeer);
        // Bytes that arrived before readyRead was connected would raise no signal here, so they
        // are read now.
        readEvents();
    }
}

void VideoRecorderTask::readEvents()
{
    if (!peer_) {
        return;
    }
    QList<Message> events;
    QString why;
    const bool ok = reader_->read(peer_->readAll(), events, why);
    // Whole messages decoded ahead of a bad one are still handled before the connection is
    // dropped.
    for (const Message& event : events) {
        handle(event);
    }
    if (!ok) {
        qWarning().noquote() << "camera companion: connection closed:" << why;
        dropPeer();
    }
}

void VideoRecorderTask::handle(const Message& event)
{
    const QCborMap& a = event.args;
    const auto text = [&](const char* key) { return a.value(QString::fromLatin1(key)).toString(); };
    const auto flag = [&](const char* key) { return a.value(QString::fromLatin1(key)).toBool(); };
    if (event.op == QLatin1String(kCameraRecorder)) {
        // A repeated hand-over updates the existing recorder, so pointers already given out stay
        // valid.
        if (!_cameraRecorder) {
            _cameraRecorder = std::make_unique<RemoteVideoRecorder>(
                [this](const QString& op, const QCborMap& args) { send(op, args); });
        }
        _cameraRecorder->setDevices(devicesFromCbor(a.value(QStringLiteral("devices")).toArray()));
        _cameraRecorder->setState(flag("isStart"), flag("isPause"), text("outputPath"));
        return;
    }
    if (!_cameraRecorder) {
        // Nothing is taken before the recorder has been handed over.
        dropPeer();
        return;
    }
    if (event.op == QLatin1String(kDevices)) {
        _cameraRecorder->setDevices(devicesFromCbor(a.value(QStringLiteral("devices")).toArray()));
    } else if (event.op == QLatin1String(kState)) {
        _cameraRecorder->setState(flag("isStart"), flag("isPause"), text("outputPath"));
    } else if (event.op == QLatin1String(kFileFinished)) {
        if (_delegate) {
            _delegate->cameraRecorderDidFinishFile(text("path"), text("error"));
        }
    } else if (event.op == QLatin1String(kError)) {
        if (_delegate) {
            _delegate->cameraRecorderError(text("message"));
        }
    } else if (event.op == QLatin1String(kWindowMoved)) {
        if (_delegate) {
            _delegate->recorderCaptureWindowDidMove(QPoint(int(a.value(QStringLiteral("x")).toInteger()),
                int(a.value(QStringLiteral("y")).toInteger())));
        }
    }
}

void VideoRecorderTask::send(const QString& op, const QCborMap& args)
{
    // Without a connected peer the command is dropped, not queued for later.
    if (peer_ && peer_->state() == QLocalSocket::ConnectedState) {
        peer_->write(encode(op, args));
        peer_->flush();
    }
}

void VideoRecorderTask::dropPeer()
{
    if (peer_) {
        QLocalSocket* socket = peer_;
        // abort() can emit `disconnected`, which would call back into this method, so `peer_` is
        // cleared and the signals are cut first. The socket may be the sender of the signal being
        // handled, hence deleteLater().
        peer_.clear();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _cameraRecorder.reset();
}

void VideoRecorderTask::stopTask()
{
    // Closing the connection lets the companion finish a movie it records and quit;
    // one that does not is terminated, then killed.
    const bool connected = peer_ != nullptr;
    dropPeer();
    if (_cameraTask) {
        // Time to quit unaided is given just when there was a connection to close; a companion
        // that had not connected got no such signal and is terminated at once.
        if (_cameraTask->state() != QProcess::NotRunning
            && !(connected && _cameraTask->waitForFinished(kTerminateWaitMs))) {
            _cameraTask->terminate();
            if (!_cameraTask->waitForFinished(kTerminateWaitMs)) {
                _cameraTask->kill();
                _cameraTask->waitForFinished(kTerminateWaitMs);
            }
        }
        _cameraTask.reset();
    }
    // With the process and server both gone, a later getCameraRecorder() listens and launches
    // afresh.
    if (_cameraConn) {
        _cameraConn->close();
        _cameraConn.reset();
    }
}
