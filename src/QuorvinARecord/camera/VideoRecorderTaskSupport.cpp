/*
 * Lets both ends of the camera connection work out the same socket path without sending it to each
 * other. The application builds the name from its own process id and serverToken();
 * launchVideoRecorderTask puts that token into the child's environment, and the child pairs it
 * with its parent's process id. markClientTask has to run in the companion before the path is
 * asked for, or the companion would use its own process id and a fresh token and so look for a
 * socket nobody serves.
 */
#include "QuorvinARecord/camera/VideoRecorderTaskSupport.h"

#include "QuorvinARecord/camera/CompanionClient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <atomic>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VideoRecorderTaskSupport {

namespace {

std::atomic<bool> clientTask {false};

// The most bytes of a local socket's path (sun_path, less its closing zero).
constexpr qsizetype kMostSocketPathBytes = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;

} // namespace

QString connectionName(qint64 pid, const QString& token)
{
    return QStringLiteral("tollmer-conn-videorecorder-%1_OpenStep-%2").arg(pid).arg(token);
}

QString connectionFolder(qsizetype nameBytes, QString* why)
{
    // The user's runtime folder first. Where its path is so long that the socket's would
    // not fit, a folder of the user's own in the temporary folder, then in /tmp: each
    // private all the same.
    QStringList folders;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        folders << runtime + QStringLiteral("/fenmoor-camera");
    }
    const QString own = QStringLiteral("/fenmoor-camera-%1").arg(::getuid());
    folders << QDir::tempPath() + own << QStringLiteral("/tmp") + own;
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder);
        // The added 1 is the slash. With a five-digit process id the name takes 27 + 5 + 10 + 16 =
        // 58 bytes, so against a limit of 107 a folder path of up to 48 bytes fits.
        if (path.size() + 1 + nameBytes > kMostSocketPathBytes) {
            continue;
        }
        ::mkdir(path.constData(), 0700);
        struct stat st { };
        // lstat: a link planted in its place is refused, as is a folder of someone else's
        // or one that others can enter.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
            || (st.st_mode & 077) != 0) {
            if (why) {
                *why = QStringLiteral("%1 is not a private folder of this user's").arg(folder);
            }
            // Only a path that is too long moves the search on. A folder that fails the check ends
            // it, with no try at the next one.
            return {};
        }
        return folder;
    }
    if (why) {
        *why = QStringLiteral("no folder gives a path of at most %1 bytes for the connection (%2): "
                              "the runtime folder %3 is too long")
                   .arg(kMostSocketPathBytes)
                   .arg(nameBytes)
                   .arg(runtime);
    }
    return {};
}

QString serverToken()
{
    // A function's static is set up once even when threads race here, so the name and the child's
    // environment carry the same token. Zero padding keeps it at 16 hex digits: 255 becomes
    // 00000000000000ff.
    static const QString token = [] {
        const quint64 value = QRandomGenerator::system()->generate64();
        return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
    }();
    return token;
}

bool isClientTask()
{
    return clientTask.load();
}

void markClientTask()
{
    clientTask.store(true);
}

QString video_recorder_task_mach_name(QString* why)
{
    // getppid() gives the application's id only while the companion is its direct child and the
    // application still runs; an orphan gets another parent and thus another name.
    const QString name = isClientTask() ? connectionName(::getppid(), qEnvironmentVariable(kTokenVariable))
                                        : connectionName(::getpid(), serverToken());
    // Measured in encoded bytes, not characters, since that is what the socket path's limit
    // counts.
    const QString folder = connectionFolder(QFile::encodeName(name).size(), why);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

QString libraryPath()
{
    Dl_info info {};
    // Asks the dynamic loader which loaded file holds this function's own code; dladdr answers 0
    // when it finds none.
    if (::dladdr(reinterpret_cast<void*>(&libraryPath), &info) != 0 && info.dli_fname) {
        return QFile::decodeName(info.dli_fname);
    }
    return {};
}

std::unique_ptr<QProcess> launchVideoRecorderTask(const QString& program, const QString& action)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program);
    process->setArguments({action, libraryPath()});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTokenVariable), serverToken());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    // Blocks the caller for up to five seconds. The caller owns the process it gets back:
    // destroying a QProcess kills a child that is still running.
    if (!process->waitForStarted(5000)) {
        qWarning().noquote() << "camera companion" << process->program()
                             << "did not start:" << process->errorString();
        return nullptr;
    }
    return process;
}

int cameraRecorderClient()
{
    QString why;
    const QString name = video_recorder_task_mach_name(&why);
    if (name.isEmpty()) {
        qWarning().noquote() << "camera companion: no private folder for its connection:" << why;
        return 1;
    }
    // Lives on this stack frame, so the client stays alive exactly as long as the event loop
    // below. The loop needs the program's QCoreApplication to exist already.
    CompanionClient client;
    if (!client.connectToApplication(name)) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace VideoRecorderTaskSupport
