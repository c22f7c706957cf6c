#pragma once
// Launching the camera companion and naming the connection between it and the
// application; used on both sides.
//
// The connection is a local socket in a private (0700) folder of the user's runtime
// folder, named "tollmer-conn-videorecorder-<pid>_OpenStep-<token>": the application's
// process id (the companion takes its parent's) and a random token that the
// application hands the companion in its environment, never on its command line. A
// socket's path holds at most 107 bytes: where the runtime folder's path is too long for
// that, the private folder is "fenmoor-camera-<uid>" in the temporary folder, or in /tmp.

#include <QProcess>
#include <QString>

#include <memory>

namespace VideoRecorderTaskSupport {

inline constexpr const char* kCompanionProgram = "Ostrelle";
inline constexpr const char* kClientAction = "cameraRecorderClient:";
inline constexpr const char* kTokenVariable = "FENMOOR_CAMERA_TOKEN";

// "tollmer-conn-videorecorder-<pid>_OpenStep-<token>".
QString connectionName(qint64 pid, const QString& token);
// The private folder a socket named with `nameBytes` bytes lives in (the first of those
// above where its path fits), made (0700) when missing; empty, with *why, when it cannot
// be made safely (not ours, or open to others) or no folder's path is short enough.
QString connectionFolder(qsizetype nameBytes, QString* why = nullptr);
// The connection's full path: the own process id and token in the application, the
// parent's process id and the handed-down token in the companion. Empty, with *why, when
// it has no folder.
QString video_recorder_task_mach_name(QString* why = nullptr);
// This process's token, made once, from the system's random source.
QString serverToken();

// Whether this process is the companion: its main makes an IsAppClientTask first.
bool isClientTask();
void markClientTask();

// The file of the recording library (or of the program it is linked into).
QString libraryPath();

// Starts `program` from the application executable's folder with the arguments
// [action, library path] and the token in its environment; null when it cannot start.
std::unique_ptr<QProcess> launchVideoRecorderTask(const QString& program, const QString& action);

// The companion's side: connects to the application, hands it a new VideoRecorder and
// serves it until the connection ends. Runs the event loop; answers the exit code.
int cameraRecorderClient();

} // namespace VideoRecorderTaskSupport

// The companion program makes one of these first thing in its main.
class IsAppClientTask {
public:
    IsAppClientTask() { VideoRecorderTaskSupport::markClientTask(); }
};
