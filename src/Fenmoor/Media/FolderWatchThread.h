#pragma once
// FolderWatchThread: the thread behind a FolderWatch. It owns an inotify descriptor and
// does every look at the watched folders itself (stat, inotify_add_watch), so that a
// folder on a disk that stops answering holds this thread only, never its caller.
//
// A folder is watched as the folder its path names: the (device, inode) the watch was set
// on is kept, and each time anything is heard, a mount or an unmount is made (the
// process's mount table, /proc/self/mountinfo, is polled beside the inotify descriptor),
// or the wanted folders are given again, every path is looked at anew. A path that now
// names another folder (the old one renamed away and a new one made under the name, a
// parent renamed, a file system mounted over the folder or over one above it, or
// unmounted from there) is watched again on what it names now; one that names no folder
// leaves the watch. The watch hears an entry made, removed, renamed or its attributes
// changed, and the folder itself removed or renamed.
//
// It tells of what it heard through the `heard` call given at the start, on this thread:
// something changed in a watched folder, a path names another folder than the one
// watched or none any more, or a folder is watched that was not before (what it held
// until then was not heard).
//
// Threads: the public calls from one owner thread; they never wait on the watch's
// thread. stop() asks the thread to end and returns at once: a look held by the disk
// keeps the thread (and only it) until the disk answers, and nobody waits for it.

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

class FolderWatchThread {
public:
    // Starts the thread; `heard` runs on it.
    explicit FolderWatchThread(std::function<void()> heard);
    // stop().
    ~FolderWatchThread();
    FolderWatchThread(const FolderWatchThread&) = delete;
    FolderWatchThread& operator=(const FolderWatchThread&) = delete;

    // Watches exactly these folders (native paths) from now on; the thread looks at each of
    // them again.
    void setFolders(std::vector<QByteArray> folders);
    // Watches every wanted folder anew: each one there is told of as watched anew.
    void renew();
    // The folders watched now as what their paths named when last looked at.
    std::vector<QByteArray> watched() const;
    // False when the thread could not be started or inotify refused: nothing is heard.
    bool works() const;
    // Ends the thread as soon as it is free; `heard` is not called after this returns.
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};
