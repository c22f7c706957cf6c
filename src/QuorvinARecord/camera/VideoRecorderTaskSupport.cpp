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
#include <unistd.h>

namespace VideoRecorderTaskSupport {

namespace {

std::atomic<bool> clientTask {false};

} // namespace

QString connectionName(qint64 pid, const QString& token)
{
    return QStringLiteral("tollmer-conn-videorecorder-%1_OpenStep-%2").arg(pid).arg(token);
}

QString connectionFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        return {};
    }
    const QString folder = base + QStringLiteral("/fenmoor-camera");
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st { };
    // lstat: a link planted in its place is refused, as is a folder of someone else's
    // or one that others can enter.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

QString serverToken()
{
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

QString video_recorder_task_mach_name()
{
    const QString folder = connectionFolder();
    if (folder.isEmpty()) {
        return {};
    }
    if (isClientTask()) {
        const QString token = qEnvironmentVariable(kTokenVariable);
        return folder + QLatin1Char('/') + connectionName(::getppid(), token);
    }
    return folder + QLatin1Char('/') + connectionName(::getpid(), serverToken());
}

QString libraryPath()
{
    Dl_info info {};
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
    if (!process->waitForStarted(5000)) {
        qWarning().noquote() << "camera companion" << process->program()
                             << "did not start:" << process->errorString();
        return nullptr;
    }
    return process;
}

int cameraRecorderClient()
{
    CompanionClient client;
    if (!client.connectToApplication(video_recorder_task_mach_name())) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace VideoRecorderTaskSupport
