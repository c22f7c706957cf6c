/*
 * Turns a Message into length-prefixed bytes and back, for both ends of the connection. encode()
 * writes the body first, because the prefix needs its size; decode() works on a growing receive
 * buffer and removes a message only once all its bytes are there. The two switches must list the
 * same fields in the same order for each type, and a change to either needs the other changed too.
 */
#include "QuorvinMedia/tasks/LMTaskHelperProtocol.h"

#include "platform/foundation/PropertyList.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>

namespace lm_task_helper {

namespace {

// The value is wrapped in a one-entry dictionary, so the root of the property list is a map
// whatever the value's own type is.
const QString kValueKey = QStringLiteral("value");

} // namespace

QByteArray encode(const Message& m)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kProtocolVersion << static_cast<quint8>(m.type);
        switch (m.type) {
        case MessageType::Hello:
            out << m.pid;
            break;
        case MessageType::Welcome:
            break;
        case MessageType::TaskRequest:
        case MessageType::LoadFramework:
            out << m.id << m.name;
            break;
        case MessageType::SelectorRequest:
            out << m.id << m.name << m.selector;
            break;
        case MessageType::Reply: {
            QByteArray value;
            // An invalid value travels as an empty byte array, which decode() turns back into an
            // invalid QVariant.
            if (m.value.isValid()) {
                QString error;
                value = fm::PropertyList::toData(
                    QVariantMap {{kValueKey, m.value}}, fm::PlistFormat::Binary, &error);
                if (value.isEmpty()) {
                    return {};
                }
            }
            out << m.id << m.ok << value;
            break;
        }
        }
    }
    QByteArray message;
    QDataStream prefix(&message, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default. A Welcome has a 3-byte body (version 1, type 2),
    // so the whole message is 00 00 00 03 00 01 02.
    prefix << static_cast<quint32>(body.size());
    message += body;
    return message;
}

std::optional<Message> decode(QByteArray& buffer, bool* broken)
{
    *broken = false;
    if (buffer.size() < 4) {
        return std::nullopt;
    }
    quint32 length = 0;
    {
        QDataStream in(buffer.left(4));
        in >> length;
    }
    // Two bytes of version and one of type make 3 the smallest body. Checking the length here
    // keeps the caller from collecting bytes for a message that would be rejected anyway.
    if (length > kMaxMessageBytes || length < 3) {
        *broken = true;
        return std::nullopt;
    }
    // The buffer is left untouched, prefix included, so the next call starts again from the same
    // length.
    if (buffer.size() < 4 + static_cast<qsizetype>(length)) {
        return std::nullopt;
    }
    const QByteArray body = buffer.mid(4, length);
    buffer.remove(0, 4 + length);

    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint16 version = 0;
    quint8 type = 0;
    in >> version >> type;
    if (version != kProtocolVersion) {
        *broken = true;
        return std::nullopt;
    }
    Message m;
    m.type = static_cast<MessageType>(type);
    switch (m.type) {
    case MessageType::Hello:
        in >> m.pid;
        break;
    case MessageType::Welcome:
        break;
    case MessageType::TaskRequest:
    case MessageType::LoadFramework:
        in >> m.id >> m.name;
        break;
    case MessageType::SelectorRequest:
        in >> m.id >> m.name >> m.selector;
        break;
    case MessageType::Reply: {
        QByteArray value;
        in >> m.id >> m.ok >> value;
        if (!value.isEmpty()) {
            QString error;
            const QVariant plist = fm::PropertyList::fromData(value, &error);
            if (!plist.isValid()) {
                *broken = true;
                return std::nullopt;
            }
            m.value = plist.toMap().value(kValueKey);
        }
        break;
    }
    default:
        *broken = true;
        return std::nullopt;
    }
    // The fields must fill the body exactly: a body that ends early fails the status check, and
    // one with bytes left over fails atEnd().
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        *broken = true;
        return std::nullopt;
    }
    return m;
}

} // namespace lm_task_helper
