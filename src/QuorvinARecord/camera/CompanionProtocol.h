#pragma once
// The messages between the application (VideoRecorderTask) and the camera companion
// program. Each message is a 32-bit big-endian length followed by that many bytes of
// CBOR: a map of exactly "op" (text) and "args" (a map). The application sends
// commands for the camera recorder's calls; the companion sends events. Reading is
// strict: an unknown operation, a missing, extra or mistyped argument, an oversized or
// non-canonical message ends the connection.

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QVariantList>

namespace companion {

inline constexpr qint32 kMaxMessageBytes = 64 * 1024;

// Commands (application to companion).
inline constexpr const char* kListDevices = "listDevices";
inline constexpr const char* kConfigDevice = "configDevice"; // uniqueID
inline constexpr const char* kSetOutputPath = "setOutputPath"; // path
inline constexpr const char* kStart = "start";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kIsStart = "isStart";
inline constexpr const char* kIsPause = "isPause";
inline constexpr const char* kOutputPath = "outputPath";
// Events (companion to application).
inline constexpr const char* kCameraRecorder = "cameraRecorder"; // devices, isStart, isPause, outputPath
inline constexpr const char* kDevices = "devices"; // devices
inline constexpr const char* kState = "state"; // isStart, isPause, outputPath
inline constexpr const char* kFileFinished = "fileFinished"; // path, error
inline constexpr const char* kError = "error"; // message
inline constexpr const char* kWindowMoved = "windowMoved"; // x, y

struct Message {
    QString op;
    QCborMap args;
};

enum class Direction { Commands, Events };

QByteArray encode(const QString& op, const QCborMap& args = {});
// Device information dictionaries as CBOR and back.
QCborArray devicesToCbor(const QVariantList& devices);
QVariantList devicesFromCbor(const QCborArray& devices);

// Cuts a byte stream into messages of one direction.
class MessageReader {
public:
    explicit MessageReader(Direction accepted)
        : accepted_(accepted)
    { }
    // Takes in `bytes` and appends every whole message to `out`; false, with the
    // reason in `why`, at the first message that is not one of the accepted kind.
    bool read(const QByteArray& bytes, QList<Message>& out, QString& why);

private:
    Direction accepted_;
    QByteArray buffer_;
    bool failed_ = false;
};

// Whether `message` is a well-formed message of that direction.
bool validate(const Message& message, Direction direction, QString& why);

} // namespace companion
