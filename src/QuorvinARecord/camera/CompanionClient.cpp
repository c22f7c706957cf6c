/*
 * Joins a socket to a recorder: messages read from the application become calls on the recorder,
 * and the recorder's callbacks become events written back. Construction wires both sides, and
 * connectToApplication() then makes the connection and sends the greeting. Losing the connection,
 * from either end, quits the program's event loop.
 */
#include "QuorvinARecord/camera/CompanionClient.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QDebug>

using namespace companion;

CompanionClient::CompanionClient()
{
    recorder_.setDelegate(this);
    connect(&socket_, &QLocalSocket::readyRead, this, &CompanionClient::readCommands);
    // Queued: an application that drops the connection at once does so before the
    // event loop runs, and a quit made then would be lost.
    connect(&socket_, &QLocalSocket::disconnected, this, [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

CompanionClient::~CompanionClient()
{
    // recorder_ is declared before socket_ and so outlives it; a callback made during the
    // recorder's destruction would otherwise reach a destroyed socket.
    recorder_.setDelegate(nullptr);
}

bool CompanionClient::connectToApplication(const QString& name)
{
    if (name.isEmpty()) {
        qWarning() << "camera companion: no connection name";
        return false;
    }
    socket_.connectToServer(name);
    if (!socket_.waitForConnected(5000)) {
        qWarning().noquote() << "camera companion: cannot connect to" << name << socket_.errorString();
        return false;
    }
    // The three state keys plus devices make up the four arguments that the protocol requires of
    // this message.
    QCborMap hello = state();
    hello.insert(QStringLiteral("devices"), devicesToCbor(recorder_.videoInputDevices()));
    send(QString::fromLatin1(kCameraRecorder), hello);
    return true;
}

QCborMap CompanionClient::state() const
{
    QCborMap s;
    s.insert(QStringLiteral("isStart"), recorder_.isStart());
    s.insert(QStringLiteral("isPause"), recorder_.isPause());
    s.insert(QStringLiteral("outputPath"), recorder_.outputPath());
    return s;
}

void CompanionClient::send(const QString& op, const QCborMap& args)
{
    // Without a connection the message is dropped silently, so recorder callbacks may come before
    // connecting or after the loss.
    if (socket_.state() == QLocalSocket::ConnectedState) {
        socket_.write(encode(op, args));
        socket_.flush();
    }
}

void CompanionClient::readCommands()
{
    QList<Message> commands;
    QString why;
    const bool ok = reader_.read(socket_.readAll(), commands, why);
    // Messages ahead of a malformed one were already checked and are still carried out before the
    // connection is dropped, which then ends the program.
    for (const Message& command : commands) {
        perform(command);
    }
    if (!ok) {
        qWarning().noquote() << "camera companion: refused:" << why;
        socket_.disconnectFromServer();
    }
}

void CompanionClient::perform(const Message& command)
{
    const QString op = command.op;
    // A device list is its own answer and no state follows it. The three question commands match
    // no branch below and fall through to the state.
    if (op == QLatin1String(kListDevices)) {
        QCborMap args;
        args.insert(QStringLiteral("devices"), devicesToCbor(recorder_.videoInputDevices()));
        send(QString::fromLatin1(kDevices), args);
        return;
    }
    if (op == QLatin1String(kConfigDevice)) {
        recorder_.configVideoDevice(
            {{QStringLiteral("uniqueID"), command.args.value(QStringLiteral("uniqueID")).toString()}});
    } else if (op == QLatin1String(kSetOutputPath)) {
        recorder_.setOutputPath(command.args.value(QStringLiteral("path")).toString());
    } else if (op == QLatin1String(kStart)) {
        recorder_.start();
    } else if (op == QLatin1String(kPause)) {
        recorder_.pause();
    } else if (op == QLatin1String(kStop)) {
        recorder_.stop();
    }
    // Every command, the questions included, is answered with the state after it.
    send(QString::fromLatin1(kState), state());
}

void CompanionClient::recorderCaptureWindowDidMove(const QPoint& position)
{
    QCborMap args;
    args.insert(QStringLiteral("x"), position.x());
    args.insert(QStringLiteral("y"), position.y());
    send(QString::fromLatin1(kWindowMoved), args);
}

void CompanionClient::recorderDidFinishFile(const QString& path, const QString& error)
{
    QCborMap args;
    args.insert(QStringLiteral("path"), path);
    args.insert(QStringLiteral("error"), error);
    // The file event goes out ahead of the state, so the application learns of the finished file
    // first. A stop() that finishes the file within the call leads to a second state message from
    // perform().
    send(QString::fromLatin1(kFileFinished), args);
    send(QString::fromLatin1(kState), state());
}

void CompanionClient::recorderError(const QString& error)
{
    QCborMap args;
    args.insert(QStringLiteral("message"), error);
    send(QString::fromLatin1(kError), args);
}
