/*
 * Makes test files on demand and damages or touches them in controlled ways. Generated media goes
 * through one cache step: an existing file is returned as it is, otherwise a writer (ffmpeg, or a
 * function giving bytes) fills a temporary file that is then renamed into place. The in-place
 * helpers compare stat results before and after, repeating an operation until the file's change
 * time has visibly moved. The damage helpers work on byte arrays in memory and leave their input
 * untouched.
 */
#include "support/fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace fmtest {

namespace {

bool statOf(const QString& path, struct stat* info)
{
    return ::stat(QFile::encodeName(path).constData(), info) == 0;
}

// Nanoseconds count too: two changes within the same second must still be told apart.
bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Repeats `step` (which moves the change time) until the change time differs from
// `before`'s; a tick of the file system's clock at the most.
bool untilChangeTimeMoves(const QString& path, const struct stat& before, const std::function<bool()>& step)
{
    // The step runs at least once; 1000 tries with 2 ms between them give up after about two
    // seconds.
    for (int tries = 0; tries < 1000; ++tries) {
        struct stat now { };
        if (!step() || !statOf(path, &now)) {
            return false;
        }
        if (!sameTime(now.st_ctim, before.st_ctim)) {
            return true;
        }
        QThread::msleep(2);
    }
    return false;
}

} // namespace

bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    struct stat before { };
    if (!statOf(path, &before)) {
        return false;
    }
    QFile file(path);
    // ReadWrite does not truncate, so when `bytes` is shorter than the file, the old tail stays.
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // Closing flushes the buffered bytes first; a write after the times are put back would move
    // the modification time again.
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // utimensat can set the access and modification times but not the change time, which the
    // kernel moves to the present on each call.
    const bool moved = untilChangeTimeMoves(path, before,
        [&] { return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0; });
    struct stat after { };
    return moved && statOf(path, &after) && sameTime(after.st_mtim, before.st_mtim);
}

bool linkMovingChangeTime(const QString& path, const QString& link)
{
    struct stat before { };
    if (!statOf(path, &before)) {
        return false;
    }
    // A new link changes the inode's link count and so its change time. link() fails on an
    // existing name, so each try first removes the last one, along with whatever already stood at
    // `link`.
    return untilChangeTimeMoves(path, before, [&] {
        ::unlink(QFile::encodeName(link).constData());
        return ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0;
    });
}

QByteArray cutInHalf(const QByteArray& jpeg)
{
    return jpeg.left(jpeg.size() / 2);
}

QByteArray fatalMidDecode(const QByteArray& jpeg)
{
    QByteArray bytes = jpeg;
    // Inside JPEG picture data, 0xFF followed by a non-zero byte reads as a marker.
    bytes[bytes.size() / 2] = char(0xFF);
    bytes[bytes.size() / 2 + 1] = char(0x4F);
    return bytes;
}

QByteArray garbledMiddle(const QByteArray& jpeg)
{
    QByteArray bytes = jpeg;
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 200; ++i) {
        // The remainder by 255 is at most 254, so no byte written is 0xFF: i = 1000 gives 37000 %
        // 255 = 25.
        bytes[i] = char((i * 37) % 255);
    }
    return bytes;
}

QByteArray pngDamagedInside(const QByteArray& jpeg)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImage::fromData(jpeg).save(&buffer, "PNG", 90)) {
        return {};
    }
    for (qsizetype at = png.indexOf("IDAT", png.size() / 3); at > 0; at = png.indexOf("IDAT", at + 4)) {
        // A PNG chunk holds its big-endian length in the four bytes before its type.
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at - 4);
        // Bytes 400 to 599 of the chunk's data get overwritten, so 1000 keeps the damage clear of
        // its checksum, which is left as it was and no longer matches.
        if (length >= 1000) {
            for (qsizetype i = at + 4 + 400; i < at + 4 + 600; ++i) {
                png[i] = char((i * 37) % 255);
            }
            return png;
        }
    }
    return {};
}

bool runFfmpeg(const QStringList& args, QString* error)
{
    QProcess p;
    QStringList full {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    full += args;
    p.start("ffmpeg", full);
    if (!p.waitForStarted(10000)) {
        if (error) {
            *error = "ffmpeg did not start: " + p.errorString();
        }
        return false;
    }
    // Only the start has a time limit; encoding may take as long as it needs.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) {
            *error = QString::fromUtf8(p.readAllStandardError());
        }
        return false;
    }
    return true;
}

namespace {

// Makes the fixture `fileName` in the cache folder once: `write` writes it at the path it
// is given (a temporary name, renamed into place, so parallel tests never see half a
// file), and says what went wrong when it fails.
QString cached(const QString& fileName, const std::function<QString(const QString&)>& write)
{
    const QString dir = QDir::tempPath() + QString("/fenmoor-fixtures-%1").arg(getuid());
    QDir().mkpath(dir);
    const QString path = dir + "/" + fileName;
    // The name alone decides: a fixture whose recipe changes needs a new name, or the old file
    // keeps being returned.
    if (QFile::exists(path)) {
        return path;
    }
    // The temporary name keeps the extension because ffmpeg picks the container by it.
    const QString suffix = fileName.mid(fileName.lastIndexOf('.'));
    const QString tmp = dir + QString("/.partial-%1-%2%3").arg(getpid()).arg(qHash(fileName)).arg(suffix);
    const QString err = write(tmp);
    // Null, not merely empty, is what tells success.
    if (!err.isNull()) {
        ADD_FAILURE() << "fixture " << fileName.toStdString() << ": " << err.toStdString();
        QFile::remove(tmp);
        return {};
    }
    // rename(2) replaces atomically; another process may have won the race, which is fine.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
    }
    return path;
}

} // namespace

QString cachedFixture(const QString& fileName, const QStringList& argsBeforeOutput)
{
    return cached(fileName, [&](const QString& tmp) {
        QString err;
        return runFfmpeg(argsBeforeOutput + QStringList {tmp}, &err) ? QString() : err;
    });
}

QString cachedBytes(const QString& fileName, const std::function<QByteArray()>& make)
{
    return cached(fileName, [&](const QString& tmp) {
        const QByteArray bytes = make ? make() : QByteArray();
        QFile out(tmp);
        if (bytes.isEmpty()) {
            return QStringLiteral("nothing to write");
        }
        // `out` closes as the lambda returns, so its bytes are flushed before the rename.
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? QString()
                                                                                  : out.errorString();
    });
}

QString dvdTitleStream()
{
    return cachedFixture(QStringLiteral("dvd_title_stream_1s.mpg"),
        {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mpeg2video", "-c:a", "ac3", "-f",
            "dvd"});
}

TempDir::TempDir()
{
    EXPECT_TRUE(dir_.isValid());
}

} // namespace fmtest
