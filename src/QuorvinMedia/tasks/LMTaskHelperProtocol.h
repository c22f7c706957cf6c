#pragma once
// The messages between the application and its task helper (Tamberlin) over their
// local socket: a fixed, versioned set, nothing else. Each message is a 32-bit
// big-endian length followed by that many bytes: the protocol version (16 bits), the
// type (8 bits) and the type's fields, in QDataStream (Qt 6.0) form. Values travel as
// binary property lists (fm::PropertyList), never as Qt's own variant encoding.
//
//   Hello           helper → app   its process id; the first message of a connection
//   Welcome         app → helper   the connection is accepted
//   TaskRequest     app → helper   id, task name                 (helperTaskName)
//   SelectorRequest app → helper   id, class name, selector name (className:selectorName:)
//   LoadFramework   app → helper   id, library path              (loadFrameworkPath)
//   Reply           helper → app   id, success, value
//
// A message of another version or type, or longer than kMaxMessageBytes, ends the
// connection.
//
// Threads: plain functions; any thread.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace lm_task_helper {

constexpr quint16 kProtocolVersion = 1;
// The environment variable through which a launched helper learns the socket's path.
constexpr const char* kServerEnvironmentKey = "FENMOOR_TASK_HELPER_SOCKET";
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

enum class MessageType : quint8 {
    Hello = 1,
    Welcome = 2,
    TaskRequest = 3,
    SelectorRequest = 4,
    LoadFramework = 5,
    Reply = 6,
};

struct Message {
    MessageType type = MessageType::Hello;
    quint32 id = 0; // requests and replies
    qint64 pid = 0; // Hello
    QString name; // task name, class name or library path
    QString selector; // SelectorRequest
    bool ok = false; // Reply
    QVariant value; // Reply (a property-list value)
};

// The bytes of one message, length prefix included. Empty when a reply's value cannot
// be written as a property list.
QByteArray encode(const Message& message);

// Takes one whole message from the front of `buffer` when it holds one. nullopt when
// more bytes are needed; *broken is set (and nullopt returned) when the bytes cannot be
// a message of this protocol.
std::optional<Message> decode(QByteArray& buffer, bool* broken);

} // namespace lm_task_helper
