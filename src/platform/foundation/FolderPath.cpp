/*
 * Keeps names inside a folder and finds which disk a path is or would be on, by asking the file
 * system afresh on each call.
 */
#include "platform/foundation/FolderPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace fm {

namespace {

// The added slash keeps /a/bc from counting as inside /a/b; a root of / already ends in one.
bool isWithin(const QString& path, const QString& folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

long long deviceOfPath(const QString& path)
{
    QString at = path;
    // With only /disk present, /disk/new/x is tried, then /disk/new, then /disk, whose device is
    // returned.
    while (!at.isEmpty()) {
        struct stat st { };
        if (::stat(QFile::encodeName(at).constData(), &st) == 0) {
            return static_cast<long long>(st.st_dev);
        }
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    return -1;
}

QString fileInFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QChar(0))) {
        return {};
    }
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    if (!isWithin(path, root)) {
        return {};
    }
    // A link may point anywhere: what it resolves to must stay inside too.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    // Both sides are resolved, so a folder itself reached through a link still matches its files.
    if (!realPath.isEmpty() && !realRoot.isEmpty() && !isWithin(realPath, realRoot)) {
        return {};
    }
    return path;
}

} // namespace fm
