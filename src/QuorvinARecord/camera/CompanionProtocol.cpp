/*
 * Frames, parses and checks the messages that pass between the application and the companion. A
 * message travels as a four-byte big-endian length and a CBOR map of "op" and "args".
 * MessageReader gathers bytes until a whole message is there, and validate() compares it with the
 * table for its direction. encode() does no checking, so a sender has to fit the tables itself or
 * the reading end refuses the connection.
 */
#include "QuorvinARecord/camera/CompanionProtocol.h"

#include <QCborArray>
#include <QCborValue>
#include <QtEndian>

#include <map>
#include <vector>

namespace companion {

namespace {

constexpr qsizetype kMaxDevices = 64;
constexpr qsizetype kMaxText = 4096;

using Shape = std::vector<std::pair<const char*, QCborValue::Type>>;

// The tables are the whole vocabulary: a new message needs an entry here or the reader refuses it.
// QCborValue::True stands for a boolean of either value.
const std::map<QString, Shape>& shapes(Direction direction)
{
    static const std::map<QString, Shape> commands {
        {kListDevices, {}},
        {kConfigDevice, {{"uniqueID", QCborValue::String}}},
        {kSetOutputPath, {{"path", QCborValue::String}}},
        {kStart, {}},
        {kPause, {}},
        {kStop, {}},
        {kIsStart, {}},
        {kIsPause, {}},
        {kOutputPath, {}},
    };
    static const std::map<QString, Shape> events {
        {kCameraRecorder,
            {{"devices", QCborValue::Array}, {"isStart", QCborValue::True}, {"isPause", QCborValue::True},
                {"outputPath", QCborValue::String}}},
        {kDevices, {{"devices", QCborValue::Array}}},
        {kState,
            {{"isStart", QCborValue::True}, {"isPause", QCborValue::True},
                {"outputPath", QCborValue::String}}},
        {kFileFinished, {{"path", QCborValue::String}, {"error", QCborValue::String}}},
        {kError, {{"message", QCborValue::String}}},
        {kWindowMoved, {{"x", QCborValue::Integer}, {"y", QCborValue::Integer}}},
    };
    return direction == Direction::Commands ? commands : events;
}

bool hasType(const QCborValue& value, QCborValue::Type type)
{
    // QCborValue has separate types for true and false, so comparing types would refuse false.
    if (type == QCborValue::True) {
        return value.isBool();
    }
    if (type == QCborValue::String) {
        return value.isString() && value.toString().size() <= kMaxText;
    }
    return value.type() == type;
}

bool validDevices(const QCborArray& devices)
{
    if (devices.size() > kMaxDevices) {
        return false;
    }
    for (const QCborValue& d : devices) {
        const QCborMap m = d.toMap();
        // toMap() gives an empty map for a value of another type, and a missing key reads as
        // undefined, so both cases fail here.
        if (!d.isMap() || m.size() != 2
            || !hasType(m.value(QStringLiteral("localizedName")), QCborValue::String)
            || !hasType(m.value(QStringLiteral("uniqueID")), QCborValue::String)) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray encode(const QString& op, const QCborMap& args)
{
    QCborMap message;
    message.insert(QStringLiteral("op"), op);
    message.insert(QStringLiteral("args"), args);
    const QByteArray body = message.toCborValue().toCbor();
    // A body of 300 bytes gets the prefix 00 00 01 2C; the length leaves out the four prefix
    // bytes.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

// Copies just the two keys, because validDevices() refuses an entry with more. A missing name goes
// out as an empty string, which passes.
QCborArray devicesToCbor(const QVariantList& devices)
{
    QCborArray out;
    for (const QVariant& d : devices) {
        const QVariantMap m = d.toMap();
        QCborMap c;
        c.insert(QStringLiteral("localizedName"), m.value(QStringLiteral("localizedName")).toString());
        c.insert(QStringLiteral("uniqueID"), m.value(QStringLiteral("uniqueID")).toString());
        out.append(c);
    }
    return out;
}

QVariantList devicesFromCbor(const QCborArray& devices)
{
    QVariantList out;
    for (const QCborValue& d : devices) {
        const QCborMap m = d.toMap();
        out.append(QVariantMap {
            {QStringLiteral("localizedName"), m.value(QStringLiteral("localizedName")).toString()},
            {QStringLiteral("uniqueID"), m.value(QStringLiteral("uniqueID")).toString()}});
    }
    return out;
}

bool validate(const Message& message, Direction direction, QString& why)
{
    const auto& known = shapes(direction);
    const auto it = known.find(message.op);
    if (it == known.end()) {
        why = QStringLiteral("unknown message \"%1\"").arg(message.op.left(64));
        return false;
    }
    // An equal count together with the lookup of each expected key below rules out unknown extra
    // arguments.
    if (message.args.size() != qsizetype(it->second.size())) {
        why = QStringLiteral("wrong arguments for \"%1\"").arg(message.op);
        return false;
    }
    for (const auto& [key, type] : it->second) {
        const QCborValue value = message.args.value(QString::fromLatin1(key));
        if (!hasType(value, type) || (type == QCborValue::Array && !validDevices(value.toArray()))) {
            why = QStringLiteral("bad argument \"%1\" for \"%2\"").arg(QString::fromLatin1(key), message.op);
            return false;
        }
    }
    return true;
}

bool MessageReader::read(const QByteArray& bytes, QList<Message>& out, QString& why)
{
    // After one refusal the position in the byte stream cannot be relied on, so the reader stays
    // closed.
    if (failed_) {
        why = QStringLiteral("connection already refused");
        return false;
    }
    buffer_ += bytes;
    while (buffer_.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        // The length is judged before the body is awaited, so an oversized claim is refused at
        // once instead of filling the buffer.
        if (length == 0 || length > quint32(kMaxMessageBytes)) {
            why = QStringLiteral("message of %1 bytes").arg(length);
            failed_ = true;
            return false;
        }
        // A partial message stays for the next call and is no failure. With a 10-byte body, 6
        // bytes received wait until 14 are there.
        if (buffer_.size() < 4 + qsizetype(length)) {
            break;
        }
        const QByteArray body = buffer_.mid(4, length);
        buffer_.remove(0, 4 + length);
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(body, &error);
        const QCborMap map = value.toMap();
        // Read back whole and written again byte for byte: nothing trails, nothing is
        // encoded in an unusual way.
        if (error.error != QCborError::NoError || !value.isMap() || value.toCbor() != body || map.size() != 2
            || !map.value(QStringLiteral("op")).isString() || !map.value(QStringLiteral("args")).isMap()) {
            why = QStringLiteral("malformed message");
            failed_ = true;
            return false;
        }
        Message message {
            map.value(QStringLiteral("op")).toString(), map.value(QStringLiteral("args")).toMap()};
        // accepted_ makes the reader refuse messages meant for the other direction, even
        // well-formed ones.
        if (!validate(message, accepted_, why)) {
            failed_ = true;
            return false;
        }
        out.append(std::move(message));
    }
    return true;
}

} // namespace companion
