#pragma once
// How many descriptors of this process are open on files inside a folder: a reader left
// open on a movie shows here, while the descriptors pool threads keep for themselves do not.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace fmtest {

inline int descriptorsOpenIn(const QString& folder)
{
    const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(prefix)) {
            ++count;
        }
    }
    return count;
}

} // namespace fmtest
