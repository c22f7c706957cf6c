/*
 * Carries out the project store's disk steps as POSIX calls and turns a failed call into false
 * plus a worded reason. Paths go through native() on their way to the system, and the error code
 * ends up in fail(). Linking, renaming and unlinking go through the lm_ helpers, which return the
 * error code instead of leaving it to be read from errno. The class keeps no state between calls,
 * so the order of steps is the caller's business: writeFile and copyFile put a file's bytes on
 * disk, but its entry in the folder is only sure after syncDirectory.
 */
#include "Fenmoor/Media/ProjectFileSystem.h"

#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "platform/foundation/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Returns false in every case, so a caller can report and leave in one statement. A null `error`
// drops the text but not the failure.
bool fail(QString* error, const QString& what, const QString& path, int code)
{
    if (error) {
        *error = QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)));
    }
    return false;
}

// fsync of what is at path, opened with `flags` added.
bool syncPath(const QString& path, int flags, const QString& what, QString* error)
{
    // Reading access is enough for fsync, and a folder cannot be opened for writing at all. The
    // added flag settles what is accepted: O_DIRECTORY refuses anything but a folder, O_NOFOLLOW
    // refuses a link.
    fm::UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | flags));
    if (!fd.valid()) {
        return fail(error, QStringLiteral("Cannot open the %1").arg(what), path, errno);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the %1 to disk").arg(what), path, errno);
    }
    return true;
}

// Removes everything in the open folder `dir`, its folders' contents first; links are
// removed, never followed. The files keep their measurements under the names they keep
// elsewhere (a project's links of the temporary folder's copies). 0, or the errno of the
// first removal that failed.
int emptyFolder(int dir)
{
    // closedir() also closes the descriptor its stream was made from, so the stream gets a
    // duplicate: `dir` belongs to the caller and is still needed below for the calls relative to
    // it.
    const int listed = ::dup(dir);
    DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!list) {
        // Saved before close() can change it. fdopendir takes over the descriptor only when it
        // succeeds, so after a failure the duplicate must be closed here.
        const int code = errno;
        if (listed >= 0) {
            ::close(listed);
        }
        return code;
    }
    // All names are gathered before the first removal, because what readdir returns is not defined
    // for entries removed during the scan.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(list)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    const int listing = errno;
    ::closedir(list);
    if (listing != 0) {
        return listing;
    }
    for (const std::string& name : names) {
        struct stat st { };
        // The link itself is examined, so a link to a folder is not taken for a folder and goes to
        // the unlink branch. An entry that has vanished meanwhile is already what the caller
        // wants, hence the ENOENT exceptions.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return errno;
        }
        if (S_ISDIR(st.st_mode)) {
            // Opened relative to `dir` and without following links: if the entry was swapped for a
            // link since the check above, this fails instead of emptying a folder elsewhere.
            const fm::UniqueFd inner(
                ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner.valid()) {
                return errno;
            }
            // Each level of nesting holds one more descriptor open. The first error ends the whole
            // descent and leaves the remaining entries in place.
            if (const int code = emptyFolder(inner.get())) {
                return code;
            }
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return errno;
            }
        } else if (const int code = lm_unlink_keeping_measure(dir, name.c_str());
                   code != 0 && code != ENOENT) {
            return code;
        }
    }
    return 0;
}

} // namespace

bool ProjectFileSystem::isDirectory(const QString& path)
{
    struct stat st { };
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ProjectFileSystem::exists(const QString& path)
{
    // A link whose target is gone still counts as existing, since its name is taken.
    struct stat st { };
    return ::lstat(native(path).constData(), &st) == 0;
}

bool ProjectFileSystem::listDirectory(const QString& path, QStringList* names, QString* error)
{
    DIR* dir = ::opendir(native(path).constData());
    if (!dir) {
        return fail(error, QStringLiteral("Cannot read the folder"), path, errno);
    }
    // Cleared only once the folder is open: a failed open leaves the caller's list alone, while an
    // error during reading leaves it partly filled.
    names->clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names->append(QFile::decodeName(name));
        }
        errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code != 0) {
        return fail(error, QStringLiteral("Cannot read the folder"), path, code);
    }
    return true;
}

bool ProjectFileSystem::canChangeEntries(const QString& folder, QString* error)
{
    // This also fails on a file system mounted read-only, whatever the permission bits say.
    if (::access(native(folder).constData(), W_OK | X_OK) == 0) {
        return true;
    }
    return fail(error, QStringLiteral("Cannot change files in the folder"), folder, errno);
}

bool ProjectFileSystem::readFile(const QString& path, QByteArray* data, qint64 maxBytes, QString* error)
{
    fm::UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return fail(error, QStringLiteral("Cannot open the file"), path, errno);
    }
    struct stat st { };
    // Asked of the open descriptor, so the type and size belong to the very file read below, even
    // if the path is renamed over meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        return fail(error, QStringLiteral("Cannot read the file"), path, errno);
    }
    // Checked before the buffer is sized, so a huge file never causes a huge allocation. A file of
    // exactly maxBytes is accepted.
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        if (error) {
            *error = QStringLiteral("The file \"%1\" is not a project file of a usable size").arg(path);
        }
        return false;
    }
    // The size seen above is the most that is read. If it was 100 bytes and the file is cut to 60
    // before the read, read() returns 0 at 60, the buffer is trimmed to 60 and the call succeeds;
    // bytes appended later are ignored.
    data->resize(static_cast<qsizetype>(st.st_size));
    qint64 done = 0;
    while (done < st.st_size) {
        const ssize_t n = ::read(fd.get(), data->data() + done, static_cast<size_t>(st.st_size - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(error, QStringLiteral("Cannot read the file"), path, errno);
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    data->resize(static_cast<qsizetype>(done));
    return true;
}

bool ProjectFileSystem::makeDirectory(const QString& path, bool* alreadyExists, QString* error)
{
    if (alreadyExists) {
        *alreadyExists = false;
    }
    if (::mkdir(native(path).constData(), 0755) == 0) {
        return true;
    }
    const int code = errno;
    // Set for anything that holds the name, a plain file included; the call still returns false.
    if (alreadyExists) {
        *alreadyExists = code == EEXIST;
    }
    return fail(error, QStringLiteral("Cannot create the folder"), path, code);
}

bool ProjectFileSystem::linkFile(const QString& source, const QString& target, QString* error)
{
    // The link moves the file's change time: its measurement goes with it.
    if (const int code = lm_link_keeping_measure(native(source).constData(), native(target).constData())) {
        return fail(error, QStringLiteral("Cannot link \"%1\" as").arg(source), target, code);
    }
    return true;
}

bool ProjectFileSystem::copyFile(
    const QString& source, const QString& target, QString* error, const fm::CloneProgress& progress)
{
    const std::optional<LMFileIdentity> before = lm_file_identity(native(source).constData());
    const fm::CloneResult copied = fm::cloneOrCopyFile(source, target, true, progress);
    if (!copied.ok()) {
        return fail(error, QStringLiteral("Cannot copy \"%1\" to").arg(source), target, copied.error);
    }
    // The copy keeps the source's modification time, as a link does: a photo's small image
    // records its source by size and time, and a copy is no change of the photo.
    struct stat from { };
    // The copy is already complete here, so failing to read or set the times is not reported. They
    // are set after the bytes, since writing would move them again.
    if (::stat(native(source).constData(), &from) == 0) {
        const timespec times[2] = {from.st_atim, from.st_mtim};
        ::utimensat(AT_FDCWD, native(target).constData(), times, 0);
    }
    // The copy's bytes are the file's, when nothing changed the file while it was copied:
    // so is its measurement.
    if (before && lm_file_identity(native(source).constData()) == before) {
        LMMeasureCache::carry(*before, native(target).constData());
    }
    return true;
}

bool ProjectFileSystem::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    // An existing file is emptied and rewritten in place, and a failure part way leaves what was
    // written. Content that must be wholly old or wholly new has to go to another name and be
    // renamed over.
    fm::UniqueFd out(
        ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (out.get() < 0) {
        return fail(error, QStringLiteral("Cannot create the file"), path, errno);
    }
    if (!fm::writeAllBytes(out.get(), data.constData(), static_cast<size_t>(data.size()))) {
        return fail(error, QStringLiteral("Cannot write the file"), path, errno);
    }
    if (::fsync(out.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the file to disk"), path, errno);
    }
    // Closed by hand because close() can still report a write error, which would be lost on
    // leaving the scope.
    if (out.close() != 0) {
        return fail(error, QStringLiteral("Cannot write the file"), path, errno);
    }
    return true;
}

bool ProjectFileSystem::syncFile(const QString& path, QString* error)
{
    return syncPath(path, O_NOFOLLOW, QStringLiteral("file"), error);
}

bool ProjectFileSystem::syncDirectory(const QString& path, QString* error)
{
    return syncPath(path, O_DIRECTORY, QStringLiteral("folder"), error);
}

bool ProjectFileSystem::rename(const QString& from, const QString& to, QString* error)
{
    if (const int code = lm_rename_keeping_measure(native(from).constData(), native(to).constData())) {
        return fail(error, QStringLiteral("Cannot rename \"%1\" to").arg(from), to, code);
    }
    return true;
}

bool ProjectFileSystem::removeFile(const QString& path, QString* error)
{
    // AT_FDCWD makes the helper treat the name as an ordinary path; emptyFolder passes it an open
    // folder instead.
    if (const int code = lm_unlink_keeping_measure(AT_FDCWD, native(path).constData())) {
        return fail(error, QStringLiteral("Cannot remove the file"), path, code);
    }
    return true;
}

bool ProjectFileSystem::removeTree(const QString& path, QString* error)
{
    const QByteArray name = native(path);
    struct stat st { };
    // Nothing at the path counts as removed, so a removal that was interrupted can simply be
    // repeated.
    if (::lstat(name.constData(), &st) != 0) {
        return errno == ENOENT ? true : fail(error, QStringLiteral("Cannot remove the folder"), path, errno);
    }
    // A link to a folder also lands here and is removed as a single entry.
    if (!S_ISDIR(st.st_mode)) {
        return removeFile(path, error);
    }
    const fm::UniqueFd folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        return fail(error, QStringLiteral("Cannot remove the folder"), path, errno);
    }
    if (const int code = emptyFolder(folder.get())) {
        return fail(error, QStringLiteral("Cannot remove the folder"), path, code);
    }
    // rmdir takes only an empty folder, so an entry added after emptyFolder made its list makes
    // this fail rather than be lost.
    if (::rmdir(name.constData()) != 0 && errno != ENOENT) {
        return fail(error, QStringLiteral("Cannot remove the folder"), path, errno);
    }
    return true;
}

std::shared_ptr<ProjectFileSystem> ProjectFileSystem::real()
{
    // Made on first use and shared by all callers, which works because the object holds no state.
    static const auto fs = std::make_shared<ProjectFileSystem>();
    return fs;
}
