/*
 * Works out, creates and removes the folders and files the application writes to. Temporary names
 * start from tempFileDirectory, which gets the prefix's folder from fm::TemporaryRoot; mkstemp or
 * mkdtemp then makes a new entry inside it. Output folders come from userFolder, which creates
 * them under a standard location, and the project and library folders are built on that result.
 * Callers must test a returned temporary path for emptiness before using it. All state is on disk.
 */
#include "Fenmoor/Source/Control/FileManagerExtention.h"

#include "platform/foundation/TemporaryRoot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Set by a function call during static initialisation, so static initialisers in other source
// files cannot rely on it being filled yet.
const QString FileManagerExtention::kApplicationId = fm::TemporaryRoot::applicationId();
const QString FileManagerExtention::kDefaultRecordPrefix = QStringLiteral("defaultRecordPath");

namespace {

// A folder under one of the user's standard locations plus the application id.
QString userFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location) + QLatin1Char('/')
        + FileManagerExtention::kApplicationId;
    FileManagerExtention::createDirectoryAtPathIfCan(path);
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the folder does not exist, so after a failed creation the
    // caller still gets the unresolved path, not an empty one.
    return resolved.isEmpty() ? path : resolved;
}

QString subfolderCreated(const QString& parent, const QString& name)
{
    const QString path = parent + QLatin1Char('/') + name;
    FileManagerExtention::createDirectoryAtPathIfCan(path);
    return path;
}

} // namespace

bool FileManagerExtention::isDirectoryAtPath(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool FileManagerExtention::isSymbolicLinkFileAtPath(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

bool FileManagerExtention::createDirectoryAtPathIfCan(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    // A dangling link does not "exist" yet occupies the path; it is left alone, and the check
    // below then gives false.
    if (!info.exists() && !info.isSymLink()) {
        QDir().mkpath(path);
    }
    // Asks through a new QFileInfo because `info` may have cached its answers before mkpath ran. A
    // plain file at the path gives false, a link to a folder true.
    return QFileInfo(path).isDir();
}

QString FileManagerExtention::temporaryRoot()
{
    return fm::TemporaryRoot::path();
}

QString FileManagerExtention::tempFileDirectory(const QString& prefix)
{
    return fm::TemporaryRoot::directoryForPrefix(prefix);
}

QString FileManagerExtention::tempFilePath(const QString& prefix)
{
    return tempFilePathIn(tempFileDirectory(prefix), prefix);
}

QString FileManagerExtention::tempFilePathIn(const QString& folder, const QString& prefix)
{
    // The prefix becomes part of the file name, so a separator in it would move the file out of
    // `folder`.
    if (folder.isEmpty() || !fm::TemporaryRoot::isPlainComponent(prefix)) {
        return {};
    }
    QByteArray pattern = QFile::encodeName(folder + QLatin1Char('/') + prefix) + "XXXXXX";
    // mkstemp replaces the six X in place, so afterwards `pattern` holds the real name. The file
    // stays on disk when the descriptor is closed.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        qWarning().noquote() << "cannot create a temporary file in" << folder << std::strerror(errno);
        return {};
    }
    ::close(fd);
    return QFile::decodeName(pattern);
}

QString FileManagerExtention::newTempFolder(const QString& prefix)
{
    const QString dir = tempFileDirectory(prefix);
    // Also covers a refused prefix, for which tempFileDirectory returns an empty string; no second
    // name check is needed before the prefix goes into the pattern.
    if (dir.isEmpty()) {
        return {};
    }
    QByteArray pattern = QFile::encodeName(dir + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        qWarning().noquote() << "cannot create a temporary folder in" << dir << std::strerror(errno);
        return {};
    }
    return QFile::decodeName(pattern);
}

bool FileManagerExtention::removeTempFile(const QString& prefix)
{
    const QString root = temporaryRoot();
    // Checked before anything is deleted, because the removal is recursive: a prefix of ".." would
    // reach above the root.
    if (root.isEmpty() || !fm::TemporaryRoot::isPlainComponent(prefix)) {
        return false;
    }
    const QString dir = root + QLatin1Char('/') + prefix;
    // A folder that was never made counts as removed.
    return !QFileInfo::exists(dir) || QDir(dir).removeRecursively();
}

bool FileManagerExtention::removeTempFiles()
{
    const QString root = temporaryRoot();
    // Takes the root itself with every prefix's folder, so temporary paths handed out earlier stop
    // being valid.
    return !root.isEmpty() && QDir(root).removeRecursively();
}

bool FileManagerExtention::removeAllRecordFiles()
{
    // Clears the temporary folder of this prefix; the file named by defaultRecordPath lies in the
    // movies folder and is not touched.
    return removeTempFile(kDefaultRecordPrefix);
}

void FileManagerExtention::prepareForCreateFilePath(const QString& path)
{
    std::error_code ec;
    // Deletes a whole tree when the path is a folder, but only the link when it is a link. With
    // `ec` it does not throw on a file system error, and a missing path is no error.
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ec);
    createDirectoryAtPathIfCan(QFileInfo(path).absolutePath());
}

QString FileManagerExtention::defaultOutputPath()
{
    return userFolder(QStandardPaths::MoviesLocation);
}

QString FileManagerExtention::defaultOutputMusicPath()
{
    return userFolder(QStandardPaths::MusicLocation);
}

QString FileManagerExtention::defaultOutputScreenshotPath()
{
    return userFolder(QStandardPaths::PicturesLocation);
}

QString FileManagerExtention::defaultRecordPath()
{
    return defaultOutputPath() + QStringLiteral("/RecordWavePath.mov");
}

QString FileManagerExtention::projectPath()
{
    return subfolderCreated(defaultSaveDocumentPath(), QStringLiteral("project"));
}

QString FileManagerExtention::libraryPath()
{
    return subfolderCreated(defaultSaveDocumentPath(), QStringLiteral("library"));
}

QString FileManagerExtention::applicationSupportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + kApplicationId;
}

QString FileManagerExtention::fullPathWithNumberIncreaseIfExist(const QString& path)
{
    const QFileInfo info(path);
    QString extension = info.suffix();
    QString candidate = path;
    if (extension.isEmpty()) {
        extension = QStringLiteral("mov");
        candidate = path + QLatin1Char('.') + extension;
    }
    if (!QFileInfo(candidate).exists()) {
        return candidate;
    }
    const QString folder = info.path();
    // completeBaseName drops only the last suffix: with "a.b.mov" taken, the next name tried is
    // "a.b1.mov". Without a suffix the whole name is the base, so "show" leads to "show.mov", then
    // "show1.mov". No file is created here.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    for (int n = 1; n < INT_MAX; ++n) {
        const QString numbered
            = folder + QLatin1Char('/') + base + QString::number(n) + QLatin1Char('.') + extension;
        if (!QFileInfo(numbered).exists()) {
            return numbered;
        }
    }
    return {};
}

bool FileManagerExtention::linkOrCopy(const QString& source, const QString& target, QString* error)
{
    const std::string src = QFile::encodeName(source).toStdString();
    const std::string dst = QFile::encodeName(target).toStdString();
    std::error_code ec;
    // Saving into the folder a file already lives in: removing the "stale" target
    // below would delete the source.
    if (std::filesystem::equivalent(src, dst, ec)) {
        return true;
    }
    // Needed because neither link(2) nor QFile::copy overwrites an existing target.
    std::filesystem::remove(dst, ec);
    // After a hard link both names share one file, so a change made in place through either shows
    // in both.
    if (::link(src.c_str(), dst.c_str()) == 0) {
        return true;
    }
    // Read at once, since the copy below may change errno; the message needs both reasons.
    const QString linkError = QString::fromLocal8Bit(std::strerror(errno));
    QFile file(source);
    if (file.copy(target)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("cannot link %1 to %2 (%3) nor copy it (%4)")
                     .arg(source, target, linkError, file.errorString());
    }
    return false;
}
