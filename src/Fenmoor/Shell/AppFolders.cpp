#include "AppFolders.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "platform/foundation/FolderPath.h"
#include "platform/foundation/TemporaryRoot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {

// Whether a small file can be written in `folder`: 0, or the error that stopped it (a
// full disk answers ENOSPC or EDQUOT only once something is written).
int writeProbe(const QString& folder)
{
    const QByteArray path
        = QFile::encodeName(folder + QStringLiteral("/.Fenmoor.probe-") + QString::number(::getpid()));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    // As much as the lock file holds (its owner's pid, name and host), and a little more.
    const char bytes[256] = {};
    const ssize_t wrote = ::write(fd, bytes, sizeof bytes);
    const int code = wrote == static_cast<ssize_t>(sizeof bytes) ? 0 : (wrote < 0 ? errno : ENOSPC);
    ::close(fd);
    ::unlink(path.constData());
    return code;
}

bool isDiskFull(int code)
{
    return code == ENOSPC || code == EDQUOT;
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
    if (!cache.isEmpty() && deviceOfPath(cache) == deviceOfPath(dataFolder)) {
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
    lockDiskFull_ = false;
    if (!QDir().mkpath(dataFolder_)) {
        failedFolders_ << dataFolder_ + QStringLiteral(": ") + whyCannotMake(dataFolder_);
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
        // A folder that is writable but on a full disk is told as such: making it
        // writable would not help.
        const QByteArray native = QFile::encodeName(dataFolder_);
        const int code = ::access(native.constData(), W_OK) != 0 ? errno : writeProbe(dataFolder_);
        lockDiskFull_ = isDiskFull(code);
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
                + (error.isEmpty() ? whyCannotMake(temporaryFolder_) : error);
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
                                                       : whyCannotMake(path);
        qWarning().noquote() << QStringLiteral("\nError In: %1\n%2\n%3")
                                    .arg(QStringLiteral("AppFolders::prepare"), QLatin1String(what), reason);
        failedFolders_ << path + QStringLiteral(": ") + reason;
    }
}

QString AppFolders::whyCannotMake(const QString& path)
{
    // The nearest folder that exists is where the new one would have been written.
    QString parent = QFileInfo(path).absolutePath();
    while (!QFileInfo(parent).isDir() && QFileInfo(parent).absolutePath() != parent) {
        parent = QFileInfo(parent).absolutePath();
    }
    return isDiskFull(writeProbe(parent)) ? QStringLiteral("the disk is full")
                                          : QStringLiteral("the folder cannot be created");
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
            // Links inside are removed as links, never what they point to; a file the
            // project links keeps its measurement.
            if (!ProjectFileSystem::real()->removeTree(path, nullptr)) {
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
