#pragma once
// FolderWatch: hears the changes of a set of folders (an entry made, removed or renamed,
// its attributes changed, the folder itself removed or renamed) and tells of them once a
// burst has settled: `changed` comes kQuietMs after the last change of a burst, and at
// most kLongestMs after its first, so a long copy of many files is seen while it goes on,
// a listing at a time. Writes into a file are not heard: whoever lists the folder looks
// again while its files are still being written.
//
// A folder is followed as what its path names: a path that comes to name another folder
// (the old one renamed away and a new one made under its name, a file system mounted
// over it or over a folder above it, or unmounted) or none is noticed each time anything
// is heard, each time a mount or an unmount is made, and each time setFolders() gives
// the folders again, and is watched anew. `changed` comes then too, and when a folder is
// watched that was not before (a new one, one back after it was gone, another one under
// the same name): what it held until then was not heard. A folder that goes away leaves
// the watch; setFolders() with it once it is back watches it again.
//
// Every look at the folders runs on the watch's own thread (FolderWatchThread): a folder
// on a disk that stops answering never holds the caller.
//
// Threads: GUI thread (an object with an event loop); the watch's thread posts back.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

class FolderWatchThread;

class FolderWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 250;
    static constexpr int kLongestMs = 1000;

    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches exactly these folders, those of them that exist, and looks at each again.
    // Returns at once: the watch's thread sets the watches.
    void setFolders(const QStringList& folders);
    // Watches every folder anew, as one not watched before: `changed` comes for those
    // there now (one that is not, as ever, once setFolders() gives it again after it is
    // back). For whoever read a folder while its path named none, or another one, which
    // the watch may not have seen.
    void renew();
    // `folder` is watched as what its path named when the watch's thread last looked.
    bool watches(const QString& folder) const;
    // False when nothing can be heard (the system refused the watch): whoever relies on
    // `changed` looks again by itself.
    bool works() const;

signals:
    void changed();

private:
    void heard();

    std::unique_ptr<FolderWatchThread> thread_;
    QTimer settle_;
    // Runs from the first change of a burst until `changed` is told.
    QElapsedTimer burst_;
};
