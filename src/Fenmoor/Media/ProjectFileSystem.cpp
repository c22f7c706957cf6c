#include "Fenmoor/Media/ProjectFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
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

bool fail(QString* error, const QString& what, const QString& path, int code)
{
    if (error) {
        *error = QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)));
    }
    return false;
}

// A file descriptor closed on every path out.
class Fd {
public:
    explicit Fd(int fd)
        : fd_(fd)
    { }
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result, as close(2) can report a delayed write error.
    int release()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool ProjectFileSystem::isDirectory(const QString& path)
{
    struct stat st { };
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ProjectFileSystem::exists(const QString& path)
{
    struct stat st { };
    return ::lstat(native(path).constData(), &st) == 0;
}

bool ProjectFileSystem::listDirectory(const QString& path, QStringList* names, QString* error)
{
    DIR* dir = ::opendir(native(path).constData());
    if (!dir) {
        return fail(error, QStringLiteral("Cannot read the folder"), path, errno);
    }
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

bool ProjectFileSystem::readFile(const QString& path, QByteArray* data, qint64 maxBytes, QString* error)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return fail(error, QStringLiteral("Cannot open the file"), path, errno);
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0) {
        return fail(error, QStringLiteral("Cannot read the file"), path, errno);
    }
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        if (error) {
            *error = QStringLiteral("The file \"%1\" is not a project file of a usable size").arg(path);
        }
        return false;
    }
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
    if (alreadyExists) {
        *alreadyExists = code == EEXIST;
    }
    return fail(error, QStringLiteral("Cannot create the folder"), path, code);
}

bool ProjectFileSystem::linkFile(const QString& source, const QString& target, QString* error)
{
    if (::link(native(source).constData(), native(target).constData()) == 0) {
        return true;
    }
    return fail(error, QStringLiteral("Cannot link \"%1\" as").arg(source), target, errno);
}

bool ProjectFileSystem::copyFile(const QString& source, const QString& target, QString* error)
{
    Fd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return fail(error, QStringLiteral("Cannot open the file"), source, errno);
    }
    Fd out(::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        return fail(error, QStringLiteral("Cannot create the file"), target, errno);
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(error, QStringLiteral("Cannot read the file"), source, errno);
        }
        if (n == 0) {
            break;
        }
        if (!writeAll(out.get(), buffer.data(), n)) {
            return fail(error, QStringLiteral("Cannot write the file"), target, errno);
        }
    }
    if (::fsync(out.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the file to disk"), target, errno);
    }
    if (out.release() != 0) {
        return fail(error, QStringLiteral("Cannot write the file"), target, errno);
    }
    return true;
}

bool ProjectFileSystem::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    Fd out(::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (out.get() < 0) {
        return fail(error, QStringLiteral("Cannot create the file"), path, errno);
    }
    if (!writeAll(out.get(), data.constData(), data.size())) {
        return fail(error, QStringLiteral("Cannot write the file"), path, errno);
    }
    if (::fsync(out.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the file to disk"), path, errno);
    }
    if (out.release() != 0) {
        return fail(error, QStringLiteral("Cannot write the file"), path, errno);
    }
    return true;
}

bool ProjectFileSystem::syncFile(const QString& path, QString* error)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return fail(error, QStringLiteral("Cannot open the file"), path, errno);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the file to disk"), path, errno);
    }
    return true;
}

bool ProjectFileSystem::syncDirectory(const QString& path, QString* error)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(error, QStringLiteral("Cannot open the folder"), path, errno);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(error, QStringLiteral("Cannot write the folder to disk"), path, errno);
    }
    return true;
}

bool ProjectFileSystem::rename(const QString& from, const QString& to, QString* error)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0) {
        return true;
    }
    return fail(error, QStringLiteral("Cannot rename \"%1\" to").arg(from), to, errno);
}

bool ProjectFileSystem::removeFile(const QString& path, QString* error)
{
    if (::unlink(native(path).constData()) == 0) {
        return true;
    }
    return fail(error, QStringLiteral("Cannot remove the file"), path, errno);
}

bool ProjectFileSystem::removeTree(const QString& path, QString* error)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), ec);
    if (ec) {
        return fail(error, QStringLiteral("Cannot remove the folder"), path, ec.value());
    }
    return true;
}

std::shared_ptr<ProjectFileSystem> ProjectFileSystem::real()
{
    static const auto fs = std::make_shared<ProjectFileSystem>();
    return fs;
}
