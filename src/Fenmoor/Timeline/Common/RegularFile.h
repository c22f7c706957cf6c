#pragma once
// RegularFile: a media file opened for a check only when it is a regular file. A named
// pipe, socket or device gets no read: the path is looked at first (a stat, no open), and
// the open that follows never waits (O_NONBLOCK) and is refused by the descriptor's own
// fstat, so a pipe put in the file's place after the look is closed unread.
//
// Threads: any; reads on the caller's thread. The descriptor is closed with the object.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace fm {

class RegularFile {
public:
    // Closed (isOpen false) when the path is missing, no regular file, or cannot be read.
    explicit RegularFile(const QString& path);
    // The same by the file's name as the system spells it (a name that is not UTF-8 too),
    // without the look first; `leaveAccessTime` opens it without changing its time of last
    // access where the system lets us (the file's owner), so that a folder's watch does not
    // hear the read as a change.
    RegularFile(const QByteArray& nativeName, bool leaveAccessTime);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Whether the path names a regular file, from a stat alone (nothing is opened).
    static bool isRegular(const QString& path);

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The file's size when it was opened.
    qint64 size() const { return size_; }
    // The whole file from its start, when it holds at most `most` bytes and reads whole.
    std::optional<QByteArray> readAll(qint64 most);
    // Up to `most` bytes from `offset` (fewer at the file's end; empty on an error).
    QByteArray read(qint64 offset, qint64 most) const;
    // The same into `into`: how many were read (fewer at the file's end), -1 on an error.
    // Allocates nothing.
    qint64 readInto(qint64 offset, char* into, qint64 most) const;

private:
    void open(const QByteArray& nativeName, int flags);

    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace fm
