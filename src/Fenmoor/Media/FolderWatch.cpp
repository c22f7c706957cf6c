#include "Fenmoor/Media/FolderWatch.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::heard);
    connect(&settle_, &QTimer::timeout, this, [this] {
        burst_.invalidate();
        emit changed();
    });
}

bool FolderWatch::setFolders(const QStringList& folders)
{
    const QStringList watched = watcher_.directories();
    const QSet<QString> wanted(folders.begin(), folders.end());
    QStringList gone;
    for (const QString& folder : watched) {
        if (!wanted.contains(folder)) {
            gone << folder;
        }
    }
    if (!gone.isEmpty()) {
        watcher_.removePaths(gone);
    }
    QStringList added;
    for (const QString& folder : wanted) {
        // Only folders that are there: the watch would refuse the others, with a warning.
        if (!watched.contains(folder) && QFileInfo(folder).isDir()) {
            added << folder;
        }
    }
    return !added.isEmpty() && watcher_.addPaths(added).size() < added.size();
}

bool FolderWatch::watches(const QString& folder) const
{
    return watcher_.directories().contains(folder);
}

void FolderWatch::heard()
{
    if (!burst_.isValid()) {
        burst_.start();
    }
    const qint64 left = kLongestMs - burst_.elapsed();
    settle_.start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
}
