/*
 * Connects a helper process to the application and answers its requests one after another.
 * connectToServer() has to succeed first: it exchanges Hello and Welcome, and serve() then loops
 * over readMessage(), answer() and a blocking write. Bytes read from the socket gather in buffer_,
 * which outlives each call, so a message split over several reads, or several messages in one
 * read, come out whole and in order.
 */
#include "QuorvinMedia/tasks/LMTaskHelperClient.h"

#include "QuorvinMedia/tasks/LMTaskRegistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

using lm_task_helper::Message;
using lm_task_helper::MessageType;

bool LMTaskHelperClient::connectToServer(const QString& serverPath, int timeoutMs)
{
    const QString path = serverPath.isEmpty()
        ? QString::fromLocal8Bit(qgetenv(lm_task_helper::kServerEnvironmentKey))
        : serverPath;
    if (path.isEmpty()) {
        qWarning("task helper: no server given");
        return false;
    }
    socket_.connectToServer(path);
    if (!socket_.waitForConnected(timeoutMs)) {
        qWarning().noquote() << "task helper: cannot connect to" << path << socket_.errorString();
        return false;
    }
    Message hello;
    hello.type = MessageType::Hello;
    hello.pid = QCoreApplication::applicationPid();
    socket_.write(lm_task_helper::encode(hello));
    socket_.waitForBytesWritten(timeoutMs);
    const std::optional<Message> welcome = readMessage(timeoutMs);
    if (!welcome || welcome->type != MessageType::Welcome) {
        qWarning("task helper: the connection was refused");
        socket_.abort();
        return false;
    }
    return true;
}

std::optional<Message> LMTaskHelperClient::readMessage(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool broken = false;
        // Decoding comes before the state check, so a message already held in buffer_ is still
        // delivered after the peer has closed.
        if (std::optional<Message> m = lm_task_helper::decode(buffer_, &broken)) {
            return m;
        }
        if (broken || socket_.state() != QLocalSocket::ConnectedState) {
            return std::nullopt;
        }
        // The timeout covers the whole message, not each wait: with 10000 ms given and 4000 spent,
        // 3 to 4 partial reads later or not, 6000 are left. A negative timeout waits without
        // limit.
        const int left
            = timeoutMs < 0 ? -1 : static_cast<int>(std::max<qint64>(0, timeoutMs - timer.elapsed()));
        if (left == 0 || !socket_.waitForReadyRead(left)) {
            if (socket_.bytesAvailable() == 0) {
                return std::nullopt;
            }
        }
        buffer_ += socket_.readAll();
    }
}

Message LMTaskHelperClient::answer(const Message& request) const
{
    Message reply;
    reply.type = MessageType::Reply;
    // The application matches replies to requests by this id.
    reply.id = request.id;
    std::optional<QVariant> value;
    switch (request.type) {
    case MessageType::TaskRequest:
        value = LMTaskRegistry::runTask(request.name);
        break;
    case MessageType::SelectorRequest:
        value = LMTaskRegistry::runSelector(request.name, request.selector);
        break;
    case MessageType::LoadFramework:
        if (LMTaskRegistry::loadLibrary(request.name)) {
            // A refused load leaves value empty, so it is answered as a failure and not as a
            // successful false.
            value = QVariant(true);
        }
        break;
    default:
        break;
    }
    // Success means that a handler ran, even if it returned an invalid QVariant.
    reply.ok = value.has_value();
    if (value) {
        reply.value = *value;
    }
    return reply;
}

void LMTaskHelperClient::serve()
{
    for (;;) {
        const std::optional<Message> request = readMessage(-1);
        if (!request) {
            return;
        }
        const Message reply = answer(*request);
        QByteArray bytes = lm_task_helper::encode(reply);
        if (bytes.isEmpty()) {
            // A value that cannot travel: answered as a failure.
            Message failed = reply;
            // The id stays, so the waiting request fails at once instead of running into its
            // timeout.
            failed.ok = false;
            failed.value = QVariant();
            bytes = lm_task_helper::encode(failed);
        }
        socket_.write(bytes);
        if (!socket_.waitForBytesWritten(10000)) {
            return;
        }
    }
}
