#pragma once
// Runs a piece of a test in a child process without a superuser's privileges, so that
// permission bits bind as they do for a person: a superuser ignores them, and a
// read-only folder test run as root would pass without testing anything.
//
// The child is forked; when the test runs as root it becomes the user "nobody"
// (65534) first. `body` returns what the parent should see (a short text); the child
// then exits. `ownForChild` hands a path to the user the child runs as.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fmtest {

inline constexpr uid_t kNobody = 65534;

// The user the child runs as.
inline uid_t unprivilegedUid()
{
    return ::getuid() == 0 ? kNobody : ::getuid();
}

// chown of one path to the child's user (nothing to do when not root).
inline bool ownForChild(const QString& path)
{
    if (::getuid() != 0) {
        return true;
    }
    return ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

// What `body` returned in the child, or nullopt when the child could not be run or did
// not end normally.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (::getuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        const std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                ::_exit(4);
            }
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace fmtest
