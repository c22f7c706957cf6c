/*
 * Turns reports from the watch's thread into one signal per settled burst. The thread's callback
 * posts to the main queue, where heard() restarts a single-shot timer; when that runs out, the
 * burst is cleared and `changed` emitted. Folder paths go to the thread as encoded bytes, and
 * watches() compares in that same form.
 */
#include "Fenmoor/Media/FolderWatch.h"

#include "Fenmoor/Media/FolderWatchThread.h"
#include "platform/foundation/Dispatch.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <vector>

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, [this] {
        burst_.invalidate();
        emit changed();
    });
    // The posted call may run after this object is gone, so it checks the pointer first.
    QPointer<FolderWatch> self(this);
    thread_ = std::make_unique<FolderWatchThread>([self] {
        fm::dispatch::mainQueue([self] {
            if (self) {
                self->heard();
            }
        });
    });
}

FolderWatch::~FolderWatch()
{
    // The thread tells nothing more from here on, and ends on its own.
    thread_->stop();
}

void FolderWatch::setFolders(const QStringList& folders)
{
    std::vector<QByteArray> native;
    native.reserve(static_cast<size_t>(folders.size()));
    for (const QString& folder : folders) {
        if (!folder.isEmpty()) {
            native.push_back(QFile::encodeName(folder));
        }
    }
    thread_->setFolders(std::move(native));
}

bool FolderWatch::watches(const QString& folder) const
{
    const std::vector<QByteArray> watched = thread_->watched();
    return std::find(watched.begin(), watched.end(), QFile::encodeName(folder)) != watched.end();
}

void FolderWatch::renew()
{
    thread_->renew();
}

bool FolderWatch::works() const
{
    return thread_->works();
}

void FolderWatch::heard()
{
    if (!burst_.isValid()) {
        burst_.start();
    }
    const qint64 left = kLongestMs - burst_.elapsed();
    // A change 900 ms into a burst leaves 100, so the timer gets 100 instead of 250; past 1000 ms
    // the clamp gives 0, not a negative interval.
    settle_.start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
}
