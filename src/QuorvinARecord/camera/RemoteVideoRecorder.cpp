/*
 * Turns recorder calls into protocol messages for the `send_` callback and answers queries from
 * the values last reported. The commands change none of those values; setDevices and setState do,
 * so isStart() read right after start() still gives the older answer.
 */
#include "QuorvinARecord/camera/RemoteVideoRecorder.h"

#include "QuorvinARecord/camera/CompanionProtocol.h"

#include <QDebug>
#include <QFileInfo>

using namespace companion;

RemoteVideoRecorder::RemoteVideoRecorder(Send send)
    : send_(std::move(send))
{ }

QVariantList RemoteVideoRecorder::videoInputDevices()
{
    // The answer to this request arrives later as an event, so the list returned is the one known
    // before it, empty at first.
    send_(QString::fromLatin1(kListDevices), {});
    return devices_;
}

void RemoteVideoRecorder::configVideoDevice(const QVariantMap& info)
{
    QCborMap args;
    args.insert(QStringLiteral("uniqueID"), info.value(QStringLiteral("uniqueID")).toString());
    send_(QString::fromLatin1(kConfigDevice), args);
}

void RemoteVideoRecorder::setOutputPath(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // A relative path would depend on the working directory of the process that opens it.
    if (!QFileInfo(path).isAbsolute()) {
        qWarning().noquote() << "camera recorder: not an absolute path:" << path;
        return;
    }
    QCborMap args;
    args.insert(QStringLiteral("path"), path);
    send_(QString::fromLatin1(kSetOutputPath), args);
}

void RemoteVideoRecorder::start()
{
    send_(QString::fromLatin1(kStart), {});
}

void RemoteVideoRecorder::stop()
{
    send_(QString::fromLatin1(kStop), {});
}

void RemoteVideoRecorder::pause()
{
    send_(QString::fromLatin1(kPause), {});
}

void RemoteVideoRecorder::setState(bool isStart, bool isPause, const QString& outputPath)
{
    isStart_ = isStart;
    isPause_ = isPause;
    outputPath_ = outputPath;
}
