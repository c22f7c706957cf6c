#pragma once
// FolderWatch: hears the changes of a set of folders (an entry made, removed or renamed,
// its attributes changed, the folder itself removed) and tells of them once a burst has
// settled: `changed` comes kQuietMs after the last change of a burst, and at most
// kLongestMs after its first, so a long copy of many files is seen while it goes on, a
// listing at a time. Writes into a file are not heard: whoever lists the folder looks
// again while its files are still being written. A folder that goes away leaves the
// watch; setFolders() with it once it is back watches it again.
//
// Threads: GUI thread only.

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class FolderWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 250;
    static constexpr int kLongestMs = 1000;

    explicit FolderWatch(QObject* parent = nullptr);

    // Watches exactly these folders, those of them that exist. True when a folder was not
    // watched before: what it held until now was not heard.
    bool setFolders(const QStringList& folders);
    bool watches(const QString& folder) const;

signals:
    void changed();

private:
    void heard();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    // Runs from the first change of a burst until `changed` is told.
    QElapsedTimer burst_;
};
