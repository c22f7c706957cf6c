// Reads held as a disk that stops answering holds them: the checks of a photo (the one
// a save gives a slideshow background, and an import each file it is handed, too) hold
// only their own thread, never the lock Qt's picture readers find formats under, so a
// picture decoded from memory elsewhere goes on. And the digest of a file reads the
// descriptor the check opened, never a pipe put in the file's place.
//
// The reads of one file (by device and inode) are held here, in the test executable's
// own read(), pread() and pread64(), which the program's code and Qt's call in place of
// the C library's.

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/FileIdentity.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the reads of one file, from a place in it on, until let go.
class HeldReads {
public:
    static HeldReads& instance()
    {
        static HeldReads held;
        return held;
    }
    // From now on, a read of the file at `path` that starts from `from` and before `to`
    // waits, once `passed` such reads have gone through.
    bool hold(const QString& path, qint64 from, qint64 to, int passed = 0)
    {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            return false;
        }
        device_.store(quint64(info.st_dev));
        inode_.store(quint64(info.st_ino));
        from_.store(from);
        to_.store(to);
        passed_.store(passed);
        held_.store(false);
        armed_.store(true);
        return true;
    }
    void letGo() { armed_.store(false); }
    // A read is held now.
    bool holding() const { return held_.load(); }

    void waitIfHeld(int fd, qint64 offset)
    {
        if (!armed_.load()) {
            return;
        }
        struct stat info { };
        if (::fstat(fd, &info) != 0 || quint64(info.st_dev) != device_.load()
            || quint64(info.st_ino) != inode_.load()) {
            return;
        }
        if (offset < 0) {
            offset = ::lseek(fd, 0, SEEK_CUR);
        }
        if (offset < from_.load() || offset >= to_.load() || passed_.fetch_sub(1) > 0) {
            return;
        }
        while (armed_.load()) {
            held_.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::atomic<bool> armed_ {false};
    std::atomic<bool> held_ {false};
    std::atomic<quint64> device_ {0};
    std::atomic<quint64> inode_ {0};
    std::atomic<qint64> from_ {0};
    std::atomic<qint64> to_ {0};
    std::atomic<int> passed_ {0};
};

template <class F> F realCall(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto real = realCall<ssize_t (*)(int, void*, size_t)>("read");
    HeldReads::instance().waitIfHeld(fd, -1);
    return real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = realCall<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    HeldReads::instance().waitIfHeld(fd, offset);
    return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset)
{
    static const auto real = realCall<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    HeldReads::instance().waitIfHeld(fd, offset);
    return real(fd, buffer, count, offset);
}

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// A picture with detail everywhere: its data runs the whole file.
QImage noise(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 seed = 2024;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
        }
    }
    return picture;
}

QByteArray smallPng()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Whether a picture decoded from memory on another thread comes while `work` is held
// in a read of `path` (from `from`, before `to`), with the reads let go after in any case.
struct Held {
    bool held = false; // the work reached the held read
    bool decodedMeanwhile = false;
};
Held decodeWhileHeld(
    const QString& path, qint64 from, qint64 to, int passed, const std::function<void()>& work)
{
    Held result;
    HeldReads& reads = HeldReads::instance();
    if (!reads.hold(path, from, to, passed)) {
        return result;
    }
    std::thread worker(work);
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!reads.holding() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.held = reads.holding();
    if (result.held) {
        auto decoded = std::async(std::launch::async, [] {
            QByteArray bytes = smallPng();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            return QImageReader(&buffer).read().size();
        });
        const bool ready = decoded.wait_for(kBound) == std::future_status::ready;
        reads.letGo();
        result.decodedMeanwhile = decoded.get() == QSize(16, 16) && ready;
    }
    reads.letGo();
    worker.join();
    return result;
}

} // namespace

TEST(HeldReads, APhotosChecksHoldOnlyTheirOwnThreadNeverTheReadersFormatLock)
{
    fmtest::TempDir dir;
    // Files of more than one window of the check's reads, so that reads past their
    // headers come.
    const QImage picture = noise(1400, 1000);
    const QString jpeg = dir.file(QStringLiteral("photo.jpg"));
    const QString png = dir.file(QStringLiteral("background.png"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 95));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const qint64 pngSize = QFileInfo(png).size();
    ASSERT_GT(pngSize, qint64(2) << 20);

    struct Case {
        const char* what;
        QString source;
        qint64 from; // the reads held: those from here on, before `to`, once `passed` went
        qint64 to;
        int passed;
        std::function<void(const QString&)> work;
    };
    const qint64 all = std::numeric_limits<qint64>::max();
    const auto isPicture = [](const QString& p) { PictureFileCheck::isPicture(p); };
    const auto check = [](const QString& p) { PictureFileCheck::check(p); };
    const auto read = [](const QString& p) { ClipPictureReader::readPicture(p); };
    const Case cases[] = {
        // What a save asks of a slideshow background on its disk queue: its first bytes,
        // then what its reader reads for its size.
        {"a background's or an imported file's picture test", png, 0, all, 0, isPicture},
        {"a background's picture test, past its first bytes", png, 0, all, 1, isPicture},
        {"a PNG's check, its header", png, 0, all, 0, check},
        // Past its header, before its end: the reads of its decode.
        {"a PNG's check, its data", png, pngSize / 2, pngSize - (qint64(64) << 10), 0, check},
        {"a JPEG's check", jpeg, 0, all, 0, check},
        {"a cut-short look", jpeg, 0, all, 0, [](const QString& p) { PictureFileCheck::isCutShort(p); }},
        // A clip's picture, as the preview and the export read it.
        {"a photo clip's PNG", png, 0, all, 0, read},
        {"a photo clip's PNG, past its first bytes", png, 0, all, 1, read},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own: a verdict the check remembers would spare it the reads.
        const QString path = dir.file(QStringLiteral("%1-%2").arg(++n).arg(QFileInfo(c.source).fileName()));
        ASSERT_TRUE(QFile::copy(c.source, path));
        const Held held = decodeWhileHeld(path, c.from, c.to, c.passed, [&] { c.work(path); });
        ASSERT_TRUE(held.held) << "the read was never made";
        EXPECT_TRUE(held.decodedMeanwhile)
            << "a picture decoded from memory waited for the held read of another file";
    }
}

// A FIFO with nobody writing: opened for reading as a file, it would wait for ever.
TEST(HeldReads, TheDigestReadsNoPipeAndReadsTheDescriptorTheCheckOpened)
{
    fmtest::TempDir dir;
    const QString photo = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(noise(320, 240).save(photo, "JPEG"));
    const std::optional<quint64> digest = FileIdentity::digestOf(photo);
    ASSERT_TRUE(digest);

    // The file open, then its path given to a pipe: the open file is the one read.
    const fm::RegularFile file(photo);
    ASSERT_TRUE(file.isOpen());
    const QString fifo = dir.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_EQ(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(photo).constData()), 0);
    EXPECT_EQ(FileIdentity::digestOf(file), digest);

    // The path read anew: the pipe is no file to read.
    auto read = std::async(std::launch::async, [&] { return FileIdentity::digestOf(photo); });
    const bool returned = read.wait_for(kBound) == std::future_status::ready;
    if (!returned) {
        // Let the held reader go, so the test ends and says so.
        const int writer = ::open(QFile::encodeName(photo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    ASSERT_TRUE(returned) << "the digest waited on a pipe";
    EXPECT_FALSE(read.get());
}
