/*
 * Creates and checks folders that only the effective user can enter. directoryForPrefix vets the
 * prefix, has path() make or recheck the root, then puts the prefix's folder through the same
 * ensurePrivateDirectory. Nothing is remembered between calls, so a folder changed since the last
 * call is judged afresh.
 */
#include "platform/foundation/TemporaryRoot.h"

#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {

enum class DirState { Private, Open, Unsafe };

DirState checkDirectory(const QByteArray& native, const QString& path, bool quiet)
{
    struct stat st { };
    // lstat does not follow a link in the last component, so a link to a folder fails S_ISDIR.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (!quiet) {
            qWarning().noquote() << "temporary folder is not a plain folder:" << path;
        }
        return DirState::Unsafe;
    }
    if (st.st_uid != ::geteuid()) {
        if (!quiet) {
            qWarning().noquote() << "temporary folder belongs to another user:" << path;
        }
        return DirState::Unsafe;
    }
    // The mask keeps the group and other bits: 0750 leaves 0050 and is Open, 0700 leaves 0 and is
    // Private. Type and owner were tested before, so Open means a real folder of ours, which chmod
    // may close.
    return (st.st_mode & 0077) != 0 ? DirState::Open : DirState::Private;
}

} // namespace

QString TemporaryRoot::applicationId()
{
    return QStringLiteral("org.fenmoor.Fenmoor");
}

bool TemporaryRoot::ensurePrivateDirectory(const QString& path, bool closeIfOpen)
{
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // mkdir makes one level only, so the parent must exist. EEXIST is let through because the
    // check below judges whatever already stands there.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning().noquote() << "cannot create private folder" << path << std::strerror(errno);
        return false;
    }
    switch (checkDirectory(native, path, false)) {
    case DirState::Private:
        return true;
    case DirState::Unsafe:
        return false;
    case DirState::Open:
        break;
    }
    if (!closeIfOpen) {
        qWarning().noquote() << "folder is open to others:" << path;
        return false;
    }
    if (::chmod(native.constData(), 0700) != 0) {
        qWarning().noquote() << "cannot close temporary folder to others:" << path << std::strerror(errno);
        return false;
    }
    return true;
}

bool TemporaryRoot::isPrivateDirectory(const QString& path)
{
    return !path.isEmpty() && checkDirectory(QFile::encodeName(path), path, true) == DirState::Private;
}

bool TemporaryRoot::isPlainComponent(const QString& name)
{
    // A null character is refused because the C calls stop reading the path at it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString TemporaryRoot::path()
{
    QString root = SharedState::instance().g_TempPath.get();
    if (root.isEmpty()) {
        root = QDir::tempPath() + QLatin1Char('/') + applicationId() + QLatin1Char('-')
            + QString::number(::geteuid());
    }
    // A root set in g_TempPath goes through the same check as the default one.
    return ensurePrivateDirectory(root) ? root : QString();
}

QString TemporaryRoot::directoryForPrefix(const QString& prefix)
{
    if (!isPlainComponent(prefix)) {
        qWarning().noquote() << "refused temporary prefix" << prefix;
        return {};
    }
    const QString root = path();
    if (root.isEmpty()) {
        return {};
    }
    const QString dir = root + QLatin1Char('/') + prefix;
    return ensurePrivateDirectory(dir) ? dir : QString();
}

} // namespace fm
