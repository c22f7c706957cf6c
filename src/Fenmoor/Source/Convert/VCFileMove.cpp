/*
 * Moves a file by trying the cheapest way first: a rename that refuses to replace, then a hard
 * link, then a copy made beside the target. The errno of each failed attempt chooses the next, so
 * it is saved before another call can change it.
 */
#include "Fenmoor/Source/Convert/VCFileMove.h"

#include "platform/foundation/FileDescriptor.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(const char* operation, const QString& path, int err)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(operation), path, QString::fromLocal8Bit(std::strerror(err)));
}

// rename(2) that fails with EEXIST instead of replacing; EINVAL where the file system
// cannot promise that.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
}

// Without RENAME_NOREPLACE: a hard link is the other way to claim a name without
// replacing; the old name goes once the new one exists.
int linkThenUnlink(const QByteArray& from, const QByteArray& to)
{
    // link fails with EEXIST when the name is taken; errno is left for the caller to read.
    if (::link(from.constData(), to.constData()) != 0) {
        return -1;
    }
    ::unlink(from.constData());
    return 0;
}

} // namespace

bool VCFileMove::moveItemAtPath(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (renameNoReplace(src, dst) == 0) {
        return true;
    }
    int err = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel has no renameat2.
    if (err == EINVAL || err == ENOSYS) {
        if (linkThenUnlink(src, dst) == 0) {
            return true;
        }
        err = errno;
    }
    // Two file systems, or one without hard links, still allow a copy. Other errors, EEXIST among
    // them, end the move.
    if (err == EXDEV || err == EPERM || err == EOPNOTSUPP) {
        return copyThenLink(from, to, error);
    }
    *error = reason("cannot move the movie to", to, err);
    return false;
}

bool VCFileMove::copyThenLink(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // Spares a long copy that could not be placed; the claim on the name is still made by the last
    // step.
    if (QFileInfo::exists(to)) {
        *error = reason("cannot move the movie to", to, EEXIST);
        return false;
    }
    fm::UniqueFd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st { };
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        *error = reason("cannot read", from, errno);
        return false;
    }
    const QFileInfo target(to);
    // In the target's folder, so that the last rename stays on one file system. mkostemp writes
    // the real name over the X's in `part`: a.mp4 becomes .a.mp4.part and six characters.
    QByteArray part
        = QFile::encodeName(target.absolutePath() + QLatin1String("/.") + target.fileName()) + ".partXXXXXX";
    fm::UniqueFd out(::mkostemp(part.data(), O_CLOEXEC));
    if (out.get() < 0) {
        *error = reason("cannot write beside", to, errno);
        return false;
    }
    int err = 0;
    bool ok = fm::copyAllBytes(in.get(), out.get(), &err);
    // mkostemp creates the file for its owner only, so the source's permission bits are copied.
    // The sync comes before the naming, so the target name never stands for unwritten data.
    if (ok && (::fchmod(out.get(), st.st_mode & 0777) != 0 || ::fsync(out.get()) != 0)) {
        ok = false;
        err = errno;
    }
    // Closes in every case, but keeps the first error if one came before.
    if (out.close() != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && renameNoReplace(part, dst) != 0) {
        err = errno;
        ok = (err == EINVAL || err == ENOSYS) && linkThenUnlink(part, dst) == 0;
        // err still EINVAL or ENOSYS means the link was tried and failed, so errno is the link's.
        if (!ok && (err == EINVAL || err == ENOSYS)) {
            err = errno;
        }
    }
    if (!ok) {
        ::unlink(part.constData());
        *error = reason("cannot copy the movie to", to, err);
        return false;
    }
    ::unlink(src.constData());
    return true;
}
