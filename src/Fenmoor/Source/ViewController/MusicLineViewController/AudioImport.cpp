#include "AudioImport.h"

#include "Fenmoor/Source/Play/AudioPlayControl.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace audioimport {

namespace {

constexpr int kMaxTries = 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies source into an already created, empty file descriptor. False with *error.
bool copyInto(const QString& source, int fd, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0) {
            *error = in.errorString();
            return false;
        }
        if (n == 0) {
            return true;
        }
        const char* p = buffer.constData();
        qint64 left = n;
        while (left > 0) {
            const ssize_t written = ::write(fd, p, static_cast<size_t>(left));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *error = systemError(errno);
                return false;
            }
            p += written;
            left -= written;
        }
    }
}

enum class Claim { Made, Taken, Failed };

// A copy of source at target, created exclusively.
Claim copyExclusive(const QString& source, const QString& target, QString* error)
{
    const QByteArray path = QFile::encodeName(target);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            return Claim::Taken;
        }
        *error = systemError(errno);
        return Claim::Failed;
    }
    bool ok = copyInto(source, fd, error);
    if (::close(fd) != 0 && ok) {
        *error = systemError(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(path.constData());
        return Claim::Failed;
    }
    return Claim::Made;
}

} // namespace

QString nextName(const QString& name, int i)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) {
        return QStringLiteral("%1_%2").arg(name).arg(i);
    }
    return QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(i).arg(suffix);
}

QString storableName(const QString& name)
{
    qsizetype dots = 0;
    while (dots < name.size() && name[dots] == QLatin1Char('.')) {
        ++dots;
    }
    const QString rest = name.mid(dots);
    return rest.isEmpty() ? QStringLiteral("audio") : rest;
}

QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& isFree)
{
    QString candidate = storableName(name);
    for (int i = 1; i <= kMaxTries; ++i) {
        if (isFree(candidate)) {
            return candidate;
        }
        candidate = nextName(candidate, i);
    }
    return {};
}

QString makeOwnCopy(const QString& source, const QString& folder, QString* error)
{
    QString why;
    if (source.isEmpty() || folder.isEmpty()) {
        why = source.isEmpty() ? QStringLiteral("no file") : QStringLiteral("no temporary folder");
    } else {
        const QByteArray from = QFile::encodeName(source);
        QString name = storableName(QFileInfo(source).fileName());
        for (int i = 1; i <= kMaxTries; ++i) {
            const QString target = folder + QLatin1Char('/') + name;
            const QByteArray to = QFile::encodeName(target);
            if (::link(from.constData(), to.constData()) == 0) {
                return target;
            }
            const int linkError = errno;
            if (linkError != EEXIST) {
                // Another file system, or links refused: a copy, created exclusively.
                const Claim claim = copyExclusive(source, target, &why);
                if (claim == Claim::Made) {
                    return target;
                }
                if (claim == Claim::Failed) {
                    why = QStringLiteral("link failed (%1), copy failed (%2)")
                              .arg(systemError(linkError), why);
                    break;
                }
            }
            name = nextName(name, i);
        }
        if (why.isEmpty()) {
            why = QStringLiteral("no free name in %1").arg(folder);
        }
    }
    if (error) {
        *error = why;
    }
    return {};
}

float probeAudioLength(const QString& path)
{
    return AudioPlayControl::getAudioLength(path);
}

PreparedImport prepareAudioFiles(const QStringList& paths, const QString& folder,
    const std::atomic<bool>& cancel, const LengthProbe& probe)
{
    PreparedImport result;
    for (const QString& path : paths) {
        if (cancel.load()) {
            break;
        }
        const float length = probe(path);
        if (!(length >= 0.0f) || !std::isfinite(length)) {
            result.skipped << QStringLiteral("%1: no sound could be read from it").arg(path);
            continue;
        }
        if (length < kLeastLength) {
            result.skipped << QStringLiteral("%1: shorter than half a second").arg(path);
            continue;
        }
        QString error;
        const QString own = makeOwnCopy(path, folder, &error);
        if (own.isEmpty()) {
            result.skipped << QStringLiteral("%1: %2").arg(path, error);
            continue;
        }
        result.files.push_back({path, own, length});
    }
    return result;
}

void discard(const std::vector<PreparedAudio>& files)
{
    for (const PreparedAudio& f : files) {
        QFile::remove(f.ownPath);
    }
}

} // namespace audioimport
