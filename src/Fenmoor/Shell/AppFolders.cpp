#include "AppFolders.h"

#include "platform/foundation/TemporaryRoot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {

// The device of the nearest existing folder at or above path; -1 when none is found.
long long deviceOf(QString path)
{
    while (!path.isEmpty()) {
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            return static_cast<long long>(st.st_dev);
        }
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    return -1;
}

} // namespace

QString AppFolders::dataFolderPath()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty()) {
        movies = QDir::homePath() + QStringLiteral("/Movies");
    }
    const QString resolved = QFileInfo(movies).canonicalFilePath();
    return (resolved.isEmpty() ? movies : resolved) + QLatin1Char('/') + TemporaryRoot::applicationId();
}

QString AppFolders::temporaryFolderPath(const QString& dataFolder)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inCache
        = cache + QLatin1Char('/') + TemporaryRoot::applicationId() + QStringLiteral("/tmp");
    if (!cache.isEmpty() && deviceOf(cache) == deviceOf(dataFolder)) {
        return inCache;
    }
    return dataFolder + QStringLiteral("/.tmp");
}

void AppFolders::prepare()
{
    const QString data = dataFolderPath();
    prepare(data, temporaryFolderPath(data));
}

void AppFolders::prepare(const QString& dataFolder, const QString& temporaryFolder)
{
    dataFolder_ = dataFolder;
    temporaryFolder_ = temporaryFolder;
    failedFolders_.clear();
    alreadyRunning_ = false;
    lockError_.clear();
    if (!QDir().mkpath(dataFolder_)) {
        failedFolders_ << dataFolder_ + QStringLiteral(": the folder cannot be created");
    }

    const QString lockPath = dataFolder_ + QLatin1Char('/') + kLockFileName;
    lock_ = std::make_unique<QLockFile>(lockPath);
    lock_->setStaleLockTime(0); // held for the whole run; only a dead owner's lock is stale
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            alreadyRunning_ = true;
            return;
        }
        // Without the lock another instance may be using the folders: touch nothing.
        const QByteArray native = QFile::encodeName(dataFolder_);
        const int code = ::access(native.constData(), W_OK) != 0 ? errno : 0;
        lockError_ = lockPath + QStringLiteral(": ")
            + (code != 0 ? QString::fromLocal8Bit(std::strerror(code))
                         : QStringLiteral("the lock file cannot be made"));
        qWarning().noquote() << "cannot take the instance lock:" << lockError_;
        return;
    }

    QString error;
    if (!QDir().mkpath(QFileInfo(temporaryFolder_).absolutePath())
        || !resetPrivateFolder(temporaryFolder_, &error)) {
        failedFolders_ << temporaryFolder_ + QStringLiteral(": ")
                + (error.isEmpty() ? QStringLiteral("the folder cannot be created") : error);
    }
    makeSubfolder(recordAudioDirectory(), "Create Record Audio Directory");
    makeSubfolder(recordVideoDirectory(), "Create Record Video Directory");
    makeSubfolder(projectInfoDirectory(), "Create Project Info Directory");
}

void AppFolders::makeSubfolder(const QString& path, const char* what)
{
    if (QFileInfo(path).isDir()) {
        return;
    }
    if (!QDir().mkdir(path)) {
        const QString reason = QFileInfo::exists(path) ? QStringLiteral("a file of that name is in the way")
                                                       : QStringLiteral("the folder cannot be created");
        qWarning().noquote() << QStringLiteral("\nError In: %1\n%2\n%3")
                                    .arg(QStringLiteral("AppFolders::prepare"), QLatin1String(what), reason);
        failedFolders_ << path + QStringLiteral(": ") + reason;
    }
}

bool AppFolders::resetPrivateFolder(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (st.st_uid != ::geteuid()) {
                if (error) {
                    *error = QStringLiteral("the folder belongs to another user");
                }
                return false;
            }
            // removeRecursively removes links inside as links, never what they point to.
            if (!QDir(path).removeRecursively()) {
                if (error) {
                    *error = QStringLiteral("the previous contents cannot be removed");
                }
                return false;
            }
        } else if (::unlink(native.constData()) != 0) { // a link or a file: only the entry goes
            if (error) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
            }
            return false;
        }
    }
    if (!TemporaryRoot::ensurePrivateDirectory(path)) {
        if (error) {
            *error = QStringLiteral("the folder cannot be made private");
        }
        return false;
    }
    return true;
}

} // namespace fm
