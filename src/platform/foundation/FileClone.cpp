/*
 * Duplicates a regular file into a new target, first by asking the filesystem to share the data
 * blocks (FICLONE) and otherwise by copying bytes in chunks. Errors travel as errno values in the
 * result, and a target left by a failed or cancelled run is removed. A separate probe tries the
 * same ioctl on two small temporary files to tell whether a folder supports sharing.
 */
#include "platform/foundation/FileClone.h"

#include "platform/foundation/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {

constexpr size_t kChunk = size_t(8) << 20;

// Copies in chunks so that progress can be told and a cancel heard between them.
// copy_file_range lets the kernel move the bytes; a plain read and write loop serves
// where it is refused.
int copyBytes(int in, int out, int64_t total, const CloneProgress& progress)
{
    int64_t done = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            // Falling back is allowed only while done is 0: both file offsets are then still at
            // the start, so the read loop begins with the first byte.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
                && done == 0) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(std::min<size_t>(kChunk, 1 << 20));
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !writeAllBytes(out, buffer.data(), size_t(n))) {
                return errno;
            }
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // End of file ends the copy, not total, which is only passed on to progress.
        if (n == 0) {
            return 0;
        }
        done += n;
        if (progress && !progress(done, total)) {
            return ECANCELED;
        }
    }
}

} // namespace

CloneResult cloneOrCopyFile(
    const QString& source, const QString& target, bool sync, const CloneProgress& progress)
{
    CloneResult result;
    UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st { };
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = EINVAL;
        return result;
    }
    const QByteArray to = QFile::encodeName(target);
    // O_EXCL makes an existing target fail with EEXIST, so the unlink further down can only remove
    // a file this call created.
    UniqueFd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) {
        result.error = errno;
        return result;
    }
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) {
        result.kind = CloneKind::Reflinked;
        if (progress) {
            progress(st.st_size, st.st_size);
        }
    } else {
        result.kind = CloneKind::Copied;
        result.error = copyBytes(in.get(), out.get(), st.st_size, progress);
    }
    if (result.ok() && sync && ::fsync(out.get()) != 0) {
        result.error = errno;
    }
    // Closing can report a late write error, so it is checked here; an earlier error is kept.
    if (out.close() != 0 && result.ok()) {
        result.error = errno;
    }
    if (!result.ok()) {
        ::unlink(to.constData());
        result.kind = CloneKind::None;
    }
    return result;
}

bool folderCanReflink(const QString& folder)
{
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.reflink-probe-XXXXXX"));
    // mkostemp replaces the X's in place, so pattern then holds the real name used for the clone
    // and the unlink.
    UniqueFd a(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!a.valid()) {
        return false;
    }
    const bool written = writeAllBytes(a.get(), "probe", 5);
    QByteArray second = pattern + ".clone";
    UniqueFd b(::open(second.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    const bool cloned = written && b.valid() && ::ioctl(b.get(), FICLONE, a.get()) == 0;
    ::unlink(pattern.constData());
    if (b.valid()) {
        ::unlink(second.constData());
    }
    return cloned;
}

} // namespace fm
