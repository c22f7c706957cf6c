#pragma once
// Reads of one file that fail (EIO) from a byte on, as a failing disk or a dropped network
// share fails them, until let go. They fail in the test executable's own read(), which
// the program's code and FFmpeg call in place of the C library's: an executable that uses
// this defines it once, with FMTEST_DEFINE_FAILING_READ() at the top level of one of its
// files (held_reads_test.cpp defines test_clips' read() its own way).

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fmtest {

class FailingReads {
public:
    static FailingReads& instance()
    {
        static FailingReads reads;
        return reads;
    }

    // From now on, a read of the file at `path` (by device and inode) fails from byte
    // `from` on; one that begins before it reads up to it. False when it cannot be looked at.
    bool failFrom(const QString& path, int64_t from)
    {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            return false;
        }
        device_.store(uint64_t(info.st_dev));
        inode_.store(uint64_t(info.st_ino));
        from_.store(from);
        failed_.store(0);
        armed_.store(true);
        return true;
    }
    void letGo() { armed_.store(false); }
    // How many reads failed since failFrom.
    int failed() const { return failed_.load(); }

    ssize_t read(int fd, void* buffer, size_t count, ssize_t (*real)(int, void*, size_t))
    {
        if (armed_.load()) {
            struct stat info { };
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= 0 && ::fstat(fd, &info) == 0 && uint64_t(info.st_dev) == device_.load()
                && uint64_t(info.st_ino) == inode_.load()) {
                const int64_t from = from_.load();
                if (at >= from) {
                    failed_.fetch_add(1);
                    errno = EIO;
                    return -1;
                }
                count = size_t(std::min<int64_t>(int64_t(count), from - at));
            }
        }
        return real(fd, buffer, count);
    }

private:
    std::atomic<bool> armed_ {false};
    std::atomic<uint64_t> device_ {0};
    std::atomic<uint64_t> inode_ {0};
    std::atomic<int64_t> from_ {0};
    std::atomic<int> failed_ {0};
};

} // namespace fmtest

// The executable's read(), failing as FailingReads says.
#define FMTEST_DEFINE_FAILING_READ()                                                                         \
    extern "C" ssize_t read(int fd, void* buffer, size_t count)                                              \
    {                                                                                                        \
        static const auto real                                                                               \
            = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));                 \
        return fmtest::FailingReads::instance().read(fd, buffer, count, real);                               \
    }
