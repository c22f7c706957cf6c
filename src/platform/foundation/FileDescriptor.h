#pragma once
// A POSIX file descriptor with one owner, and the byte loops every careful file writer
// needs (short writes and EINTR handled).
//
// Threads: a descriptor is used by one thread at a time.

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace fm {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1)
        : fd_(fd)
    { }
    ~UniqueFd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the result: a delayed write error shows up here.
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Writes all `size` bytes; false with errno set when a write fails.
inline bool writeAllBytes(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left of `in` to `out`; false with *err (an errno value) on failure.
inline bool copyAllBytes(int in, int out, int* err)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *err = errno;
            return false;
        }
        if (!writeAllBytes(out, buffer, static_cast<size_t>(n))) {
            *err = errno;
            return false;
        }
    }
}

} // namespace fm
