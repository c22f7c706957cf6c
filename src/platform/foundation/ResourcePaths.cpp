/*
 * Builds an ordered list of folders from the environment, the executable's place and a compiled-in
 * path, picks one, and joins resource names to it. Nothing is cached: each lookup reads the
 * environment and the disk again.
 */
#include "platform/foundation/ResourcePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fm {

namespace {

const char* const kEnvironmentOverride = "FENMOOR_RESOURCE_DIR";

QString executableDirectory()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    // Before the application object exists (or in a tool without one), ask the kernel.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // The link is resolved first; the folder of the unresolved path would be /proc/self.
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QString();
}

} // namespace

QStringList ResourcePaths::candidates()
{
    QStringList out;
    const QString env = qEnvironmentVariable(kEnvironmentOverride);
    if (!env.isEmpty()) {
        out << QDir::cleanPath(env);
        return out;
    }
    const QString exe = executableDirectory();
    if (!exe.isEmpty()) {
        // An executable in /opt/fenmoor/bin gives /opt/fenmoor/share/fenmoor; cleanPath folds the
        // ".." as text, without looking at the disk.
        out << QDir::cleanPath(exe + QStringLiteral("/../share/fenmoor"));
    }
#ifdef FENMOOR_RESOURCE_SOURCE_DIR
    out << QDir::cleanPath(QStringLiteral(FENMOOR_RESOURCE_SOURCE_DIR));
#endif
    return out;
}

QString ResourcePaths::resourceDirectory()
{
    const QStringList all = candidates();
    if (!qEnvironmentVariable(kEnvironmentOverride).isEmpty()) {
        // With the override set, candidates() returns it as its sole entry, so no existence test
        // is made here.
        return all.value(0);
    }
    for (const QString& dir : all) {
        if (QFileInfo(dir).isDir()) {
            return dir;
        }
    }
    return {};
}

QString ResourcePaths::pathForResource(const QString& name, const QString& type)
{
    const QString dir = resourceDirectory();
    if (dir.isEmpty() || name.isEmpty()) {
        return {};
    }
    const QString path = QDir(dir).filePath(type.isEmpty() ? name : name + u'.' + type);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace fm
