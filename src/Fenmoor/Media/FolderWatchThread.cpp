#include "Fenmoor/Media/FolderWatchThread.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Guarded.h"

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kFolderEvents
    = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A path swapped between the watch and the look that follows it is looked at again, this
// many times at most.
constexpr int kWatchAttempts = 3;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
};

std::optional<Identity> folderAt(const QByteArray& path)
{
    struct stat st { };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return Identity {st.st_dev, st.st_ino};
}

} // namespace

struct FolderWatchThread::State {
    State(int inotifyFd, int wakeFd, int mountsFd)
        : inotify(inotifyFd)
        , wake(wakeFd)
        , mounts(mountsFd)
    { }

    // Opened by the owner, read by the thread, closed with the last of them.
    fm::UniqueFd inotify;
    fm::UniqueFd wake;
    // The process's mount table: poll() tells of every mount and unmount with POLLPRI. A
    // mount over a watched folder, or over one above it, changes what its path names
    // without an event in the folder. Not valid: mounts are not followed.
    fm::UniqueFd mounts;
    std::function<void()> heard;
    // The wanted folders not yet taken by the thread.
    fm::Guarded<std::optional<std::vector<QByteArray>>> asked;
    fm::Guarded<std::vector<QByteArray>> watched;
    // renew() asked for every folder to be watched anew.
    std::atomic<bool> renewing {false};
    std::atomic<bool> stopped {false};
    std::atomic<bool> works {false};
    // Held while `heard` runs, and by stop(): after stop() it runs no more.
    std::mutex telling; // guards the call of `heard` against stop()

    void run();
};

namespace {

// What the thread keeps of each wanted folder (the thread's own state).
struct Watch {
    int wd = -1;
    Identity identity;
};

class Watches {
public:
    explicit Watches(int inotify)
        : inotify_(inotify)
    { }

    void want(const std::vector<QByteArray>& folders)
    {
        std::map<QByteArray, Watch> kept;
        for (const QByteArray& folder : folders) {
            const auto it = watches_.find(folder);
            kept[folder] = it == watches_.end() ? Watch {} : it->second;
        }
        for (const auto& entry : watches_) {
            if (kept.count(entry.first) == 0 && entry.second.wd >= 0) {
                release(entry.second.wd, kept);
            }
        }
        watches_ = std::move(kept);
    }

    // Looks at every wanted path; true when a path names another folder than the one
    // watched, or none any more, or a folder is watched that was not before.
    bool look()
    {
        bool changed = false;
        for (auto& entry : watches_) {
            Watch& watch = entry.second;
            const std::optional<Identity> now = folderAt(entry.first);
            if (watch.wd >= 0 && now && *now == watch.identity) {
                continue;
            }
            if (watch.wd >= 0) {
                const int old = watch.wd;
                watch.wd = -1;
                release(old, watches_);
                changed = true;
            }
            if (now) {
                changed = setOn(entry.first, watch) || changed;
            }
        }
        return changed;
    }

    // Lets every watch go: the next look watches anew each folder there.
    void forget()
    {
        for (auto& entry : watches_) {
            if (entry.second.wd >= 0) {
                const int old = entry.second.wd;
                entry.second.wd = -1;
                release(old, watches_);
            }
        }
    }

    bool has(int wd) const
    {
        for (const auto& entry : watches_) {
            if (entry.second.wd == wd) {
                return true;
            }
        }
        return false;
    }

    // The folders that refused a watch since the last call, with the system's reason.
    std::vector<std::pair<QByteArray, int>> takeRefused() { return std::exchange(refused_, {}); }

    std::vector<QByteArray> watched() const
    {
        std::vector<QByteArray> out;
        for (const auto& entry : watches_) {
            if (entry.second.wd >= 0) {
                out.push_back(entry.first);
            }
        }
        return out;
    }

private:
    // Sets the watch on what `path` names, and keeps what that is: the folder looked at
    // before and after the watch is the one watched.
    bool setOn(const QByteArray& path, Watch& watch)
    {
        for (int attempt = 0; attempt < kWatchAttempts; ++attempt) {
            const std::optional<Identity> before = folderAt(path);
            if (!before) {
                return false;
            }
            const int wd = ::inotify_add_watch(inotify_, path.constData(), kFolderEvents);
            if (wd < 0) {
                if (errno != ENOENT && errno != ENOTDIR) {
                    refused_.push_back({path, errno});
                }
                return false;
            }
            const std::optional<Identity> after = folderAt(path);
            if (after && *after == *before) {
                watch = Watch {wd, *before};
                return true;
            }
            // Another folder came under the name meanwhile: the watch sits on the old one.
            release(wd, watches_);
        }
        return false;
    }

    // Removes watch `wd` unless another wanted path names the same folder.
    void release(int wd, const std::map<QByteArray, Watch>& still)
    {
        for (const auto& entry : still) {
            if (entry.second.wd == wd) {
                return;
            }
        }
        ::inotify_rm_watch(inotify_, wd);
    }

    int inotify_;
    std::map<QByteArray, Watch> watches_;
    std::vector<std::pair<QByteArray, int>> refused_;
};

} // namespace

void FolderWatchThread::State::run()
{
    fm::dispatch::nameThisThread("folder watch");
    Watches watches(inotify.get());
    alignas(struct inotify_event) char buffer[16 * 1024];
    while (!stopped.load()) {
        // A mount or an unmount needs no read: the poll itself takes it, and the look below
        // finds the paths that name other folders since.
        pollfd fds[3] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}, {mounts.get(), POLLPRI, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            std::lock_guard lock(telling);
            if (!stopped.load()) {
                qWarning().noquote() << "The folder watch ends:"
                                     << QString::fromLocal8Bit(std::strerror(error));
            }
            break;
        }
        if (stopped.load()) {
            break;
        }
        bool changed = false;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wake.get(), &count, sizeof count);
            std::optional<std::vector<QByteArray>> folders = asked.update([](auto& value) {
                std::optional<std::vector<QByteArray>> taken = std::move(value);
                value.reset();
                return taken;
            });
            if (folders) {
                watches.want(*folders);
            }
            if (renewing.exchange(false)) {
                watches.forget();
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(inotify.get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // A queue that overflowed lost events of any folder.
                changed = changed || (event->mask & IN_Q_OVERFLOW) != 0
                    || ((event->mask & IN_IGNORED) == 0 && watches.has(event->wd));
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        changed = watches.look() || changed;
        watched.set(watches.watched());
        const std::vector<std::pair<QByteArray, int>> refused = watches.takeRefused();
        if (changed || !refused.empty()) {
            // Nothing is told or logged once the watch has stopped: by then its owner may
            // be gone, and at the program's end so may Qt's logging.
            std::lock_guard lock(telling);
            if (stopped.load()) {
                break;
            }
            for (const auto& [path, error] : refused) {
                qWarning().noquote() << "The folder" << QString::fromLocal8Bit(path)
                                     << "cannot be followed:" << QString::fromLocal8Bit(std::strerror(error));
            }
            if (changed) {
                heard();
            }
        }
    }
}

FolderWatchThread::FolderWatchThread(std::function<void()> heard)
    : state_([] {
        const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // The reason the two above failed, if they did, is what is told.
        const int failed = errno;
        const int mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        errno = failed;
        return std::make_shared<State>(inotifyFd, wakeFd, mountsFd);
    }())
{
    state_->heard = std::move(heard);
    if (!state_->inotify.valid() || !state_->wake.valid()) {
        qWarning().noquote() << "Folders cannot be followed:" << QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    try {
        // Detached: a look the disk holds keeps the thread, and nobody waits for it. It
        // holds the state until it ends.
        std::thread([state = state_] { state->run(); }).detach();
        state_->works.store(true);
    } catch (const std::system_error& error) {
        qWarning().noquote() << "Folders cannot be followed:" << error.what();
    }
}

FolderWatchThread::~FolderWatchThread()
{
    stop();
}

void FolderWatchThread::setFolders(std::vector<QByteArray> folders)
{
    state_->asked.set(std::move(folders));
    if (state_->wake.valid()) {
        const std::uint64_t one = 1;
        (void)!::write(state_->wake.get(), &one, sizeof one);
    }
}

void FolderWatchThread::renew()
{
    state_->renewing.store(true);
    if (state_->wake.valid()) {
        const std::uint64_t one = 1;
        (void)!::write(state_->wake.get(), &one, sizeof one);
    }
}

std::vector<QByteArray> FolderWatchThread::watched() const
{
    return state_->watched.get();
}

bool FolderWatchThread::works() const
{
    return state_->works.load();
}

void FolderWatchThread::stop()
{
    {
        std::lock_guard lock(state_->telling);
        state_->stopped.store(true);
    }
    if (state_->wake.valid()) {
        const std::uint64_t one = 1;
        (void)!::write(state_->wake.get(), &one, sizeof one);
    }
}
