#pragma once
// Watches files for opens and reads by anyone (inotify): what a test may not see once it
// has told the program to stop reading them. The kernel merges a read that follows a read
// of the same file into one event, so the counts say whether a file was opened or read
// since, not how many times.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fmtest {

class FileReads {
public:
    FileReads()
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    { }
    ~FileReads()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    // From now on, the opens and reads (or only the opens) of the file at `path`; false
    // when it cannot be watched.
    bool watch(const QString& path, uint32_t events = IN_OPEN | IN_ACCESS)
    {
        const int wd = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), events);
        if (wd < 0) {
            return false;
        }
        paths_[wd] = path;
        return true;
    }

    // The opens and reads seen since the last call, one line each ("open music.m4a").
    QStringList since()
    {
        QStringList seen;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const auto watched = paths_.find(event->wd);
                if (watched != paths_.end() && (event->mask & (IN_OPEN | IN_ACCESS))) {
                    seen << QStringLiteral("%1 %2").arg(
                        event->mask & IN_OPEN ? QStringLiteral("open") : QStringLiteral("read"),
                        watched->second);
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    int fd_ = -1;
    std::map<int, QString> paths_;
};

} // namespace fmtest
