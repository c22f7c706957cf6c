/*
 * Moves a finished export into a folder under the data folder without replacing anything there,
 * and measures free disk room. A move tries numbered names in turn and lets the file system decide
 * whether each is free, falling back to other ways of moving where it cannot. Failures come back
 * as an empty path with a reason. The free room check stands apart from the move: it asks the file
 * system about each folder given and turns the first shortage into a sentence for the user.
 */
#include "Fenmoor/Source/Convert/KeptExports.h"

#include "Fenmoor/Source/Convert/VCFileMove.h"
#include "platform/foundation/SharedState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>

namespace KeptExports {

namespace {

constexpr int kMaxNumber = 1000;

// The number goes before the last dot: "movie.mov" with 3 gives "movie 3.mov", "a.tar.gz" with 2
// gives "a.tar 2.gz". A name without a dot, or with its only dot in front, gets the number at its
// end.
QString numbered(const QString& name, int n)
{
    if (n <= 1) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return QStringLiteral("%1 %2").arg(name).arg(n);
    }
    return QStringLiteral("%1 %2%3").arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

} // namespace

QString folder()
{
    const QString data = fm::SharedState::instance().g_StrBundleIDPath.get();
    return data.isEmpty() ? QString() : data + QLatin1Char('/') + kFolderName;
}

QString keep(const QString& path, const QString& name, QString* error)
{
    const QString kept = folder();
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return QString();
    };
    if (kept.isEmpty()) {
        return fail(QStringLiteral("there is no data folder to keep it in"));
    }
    // Only the last path component counts, so the name cannot lead out of the kept folder;
    // "clips/" leaves nothing and is refused, as are ".." and hidden names.
    const QString plain = QFileInfo(name).fileName();
    if (plain.isEmpty() || plain.startsWith(QLatin1Char('.'))) {
        return fail(QStringLiteral("\"%1\" cannot name a kept file").arg(name));
    }
    if (!QDir().mkpath(kept)) {
        return fail(QStringLiteral("the folder %1 cannot be made").arg(kept));
    }
    const bool isFolder = QFileInfo(path).isDir();
    QString why;
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString target = kept + QLatin1Char('/') + numbered(plain, n);
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(target);
        // The check for a free name and the move are one step here, so a file that another process
        // creates meanwhile is not overwritten.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        // Saved at once, because later calls may change errno.
        const int err = errno;
        if (err == EEXIST || (err == ENOTEMPTY && isFolder)) {
            continue;
        }
        const bool noReplaceUnknown = err == EINVAL || err == ENOSYS;
        if (noReplaceUnknown && isFolder) {
            // A file system that cannot promise not to replace: the name was free above.
            if (QFileInfo::exists(target)) {
                continue;
            }
            if (::rename(from.constData(), to.constData()) == 0) {
                return target;
            }
            return fail(QStringLiteral("it cannot be moved to %1: %2")
                            .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // A folder on another file system does not enter here; it fails below with the system's
        // message and stays where it is.
        if ((err == EXDEV || noReplaceUnknown) && !isFolder) {
            // Another file system (or no promise not to replace): a copy or link that
            // never replaces, then the original goes.
            if (VCFileMove::moveItemAtPath(path, target, &why)) {
                return target;
            }
            if (QFileInfo::exists(target)) {
                continue;
            }
            return fail(why);
        }
        return fail(QStringLiteral("it cannot be moved to %1: %2")
                        .arg(target, QString::fromLocal8Bit(std::strerror(err))));
    }
    return fail(QStringLiteral("no free name is left in %1").arg(kept));
}

// Climbs towards the root until statvfs answers, so a target not yet created is measured by its
// nearest parent that answers. The root is its own parent, which ends the climb.
qint64 freeBytes(const QString& path)
{
    QString at = path;
    while (!at.isEmpty()) {
        struct statvfs st { };
        if (::statvfs(QFile::encodeName(at).constData(), &st) == 0) {
            return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
        }
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    return -1;
}

QString diskFullReason(const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (folder.isEmpty()) {
            continue;
        }
        const qint64 free = freeBytes(folder);
        // An unknown size (-1) does not count as full, nor does exactly 8388608 bytes.
        if (free >= 0 && free < kFullBelowBytes) {
            return QStringLiteral("The disk is full: only %1 is free where %2 is written. Make room on "
                                  "that disk and try again.")
                .arg(QLocale::c().formattedDataSize(free), folder);
        }
    }
    return {};
}

} // namespace KeptExports
