/*
 * Takes a file's identity from one stat call and, separately, a digest from reading all its bytes.
 * Both come by path or from an open file; the path form of the digest opens the file and hands it
 * to the other. Each gives none on failure, never a partly filled value.
 */
#include "Fenmoor/Timeline/Common/FileIdentity.h"

#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "QuorvinMedia/core/ff_ptr.h"

#include <QFile>

#include <sys/stat.h>

#include <array>
#include <vector>

extern "C" {
#include <libavutil/murmur3.h>
}

namespace {

constexpr qint64 kReadPiece = 1 << 20;

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat info { };
    // stat follows symbolic links, so the identity is that of the file a link points to. It does
    // not open the file, so a named pipe is turned away without waiting on it.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::optional<FileIdentity> FileIdentity::of(const fm::RegularFile& file)
{
    struct stat info { };
    if (!file.isOpen() || ::fstat(file.descriptor(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::optional<quint64> FileIdentity::digestOf(const QString& path)
{
    // The temporary lives until the call returns, so the file stays open for the whole digest.
    return digestOf(fm::RegularFile(path));
}

std::optional<quint64> FileIdentity::digestOf(const fm::RegularFile& file)
{
    const ff::AvMem<AVMurMur3> hash(av_murmur3_alloc());
    if (!hash || !file.isOpen()) {
        return std::nullopt;
    }
    av_murmur3_init(hash.get());
    // Read in pieces, never mapped: a file cut short while it is read would end the
    // process through a mapping.
    std::vector<char> piece(kReadPiece);
    for (qint64 at = 0;;) {
        const qint64 read = file.readInto(at, piece.data(), kReadPiece);
        // A failed read drops the digest altogether, as one over only the first pieces would pass
        // for that of a shorter file.
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        av_murmur3_update(hash.get(), reinterpret_cast<const uint8_t*>(piece.data()), size_t(read));
        at += read;
    }
    std::array<uint8_t, 16> digest {};
    av_murmur3_final(hash.get(), digest.data());
    // Its first eight bytes, little-endian whatever the machine.
    quint64 first = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Byte i lands at bit 8 * i: digest bytes 01 02 followed by zeros give 0x0201.
        first |= quint64(digest[i]) << (8 * i);
    }
    return first;
}
