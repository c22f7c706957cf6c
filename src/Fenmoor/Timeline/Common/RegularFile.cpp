/*
 * Opens a file for reading only if its descriptor proves to be a regular file, and reads it whole
 * or by offset. Both constructors go through open(), which sets fd_ and size_ together on success
 * and otherwise leaves them at -1 and 0. The read methods take a closed file as a failure, so
 * callers may skip isOpen().
 */
#include "Fenmoor/Timeline/Common/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

bool RegularFile::isRegular(const QString& path)
{
    struct stat info { };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
        && S_ISREG(info.st_mode);
}

RegularFile::RegularFile(const QString& path)
{
    if (isRegular(path)) {
        open(QFile::encodeName(path), 0);
    }
}

RegularFile::RegularFile(const QByteArray& nativeName, bool leaveAccessTime)
{
    if (leaveAccessTime) {
        open(nativeName, O_NOATIME);
        // EPERM is the refusal given when the caller may not use O_NOATIME on this file; only then
        // is a plain open worth trying.
        if (fd_ >= 0 || errno != EPERM) {
            return;
        }
    }
    open(nativeName, 0);
}

void RegularFile::open(const QByteArray& nativeName, int flags)
{
    const int fd = ::open(nativeName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
    if (fd < 0) {
        return;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = info.st_size;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<QByteArray> RegularFile::readAll(qint64 most)
{
    // The size limit is checked before the buffer is allocated. This method moves the descriptor's
    // shared offset, unlike readInto.
    if (fd_ < 0 || size_ > most || ::lseek(fd_, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    QByteArray bytes(size_, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size_) {
        // A read may return less than asked: with 10 bytes and a first read of 6, the next asks
        // for 4 at data + 6.
        const ssize_t n = ::read(fd_, bytes.data() + done, size_t(size_ - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt; // cut short while it was read, or a read error
        }
        done += n;
    }
    return bytes;
}

QByteArray RegularFile::read(qint64 offset, qint64 most) const
{
    QByteArray bytes(static_cast<qsizetype>(std::max<qint64>(most, 0)), Qt::Uninitialized);
    const qint64 got = readInto(offset, bytes.data(), bytes.size());
    // An error's -1 becomes length 0, so here it looks the same as a read at the end.
    bytes.truncate(static_cast<qsizetype>(std::max<qint64>(got, 0)));
    return bytes;
}

qint64 RegularFile::readInto(qint64 offset, char* into, qint64 most) const
{
    qint64 got = 0;
    while (fd_ >= 0 && got < most) {
        // pread leaves the descriptor's own offset alone, so each call depends only on the offset
        // it is given.
        const ssize_t n = ::pread(fd_, into + got, static_cast<size_t>(most - got), offset + got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return fd_ >= 0 ? got : -1;
}

} // namespace fm
