#pragma once
// Mounts made by a test, in a mount namespace of the test's own: nothing it mounts is
// seen outside the process, and everything goes with it.
//
// enterPrivateMounts() moves the calling thread (the test's, the window's thread, which
// starts the threads that look at the folders afterwards) into a new mount namespace
// whose mounts propagate nowhere. It needs the right to mount (CAP_SYS_ADMIN): without
// it (EPERM) the test skips and says why; any other failure is the test's failure.
// A Mount is unmounted when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

namespace fmtest {

struct MountRefusal {
    std::string why; // empty: it worked
    bool refused = false; // no right to mount here: the test skips
};

inline MountRefusal failedMount(const char* what)
{
    const int error = errno;
    return {std::string(what) + ": " + std::strerror(error)
            + (error == EPERM ? " (mounting needs CAP_SYS_ADMIN, which this machine does not give the tests)"
                              : ""),
        error == EPERM};
}

inline MountRefusal enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        return failedMount("a mount namespace of the test's own cannot be made");
    }
    // The copies of shared mounts would pass what is mounted here on to the system's.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failedMount("the test's mounts cannot be kept to itself");
    }
    return {};
}

class Mount {
public:
    // A tmpfs (type "tmpfs", source ignored) or a bind mount (type empty) over `target`.
    Mount(const QString& source, const QString& target, const char* type)
        : target_(QFile::encodeName(target))
    {
        const bool bind = type == nullptr || *type == '\0';
        const QByteArray from = bind ? QFile::encodeName(source) : QByteArray(type);
        if (::mount(from.constData(), target_.constData(), bind ? nullptr : type, bind ? MS_BIND : 0,
                bind ? nullptr : "size=8m")
            != 0) {
            failure_ = failedMount("the mount over the folder failed");
            target_.clear();
        }
    }
    ~Mount() { unmount(); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    const MountRefusal& failure() const { return failure_; }
    bool unmount()
    {
        if (target_.isEmpty()) {
            return true;
        }
        const bool done = ::umount2(target_.constData(), MNT_DETACH) == 0;
        target_.clear();
        return done;
    }

private:
    QByteArray target_;
    MountRefusal failure_;
};

} // namespace fmtest
