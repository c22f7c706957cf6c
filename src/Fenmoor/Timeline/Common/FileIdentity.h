#pragma once
// FileIdentity: a file as it is on disk now, to tell later whether it is still the same
// file with the same bytes: its device and inode, its size, its modification and change
// times (from stat, in nanoseconds), and on demand a digest of its bytes.
//
// The change time is the one no tool can set back: a rewrite in place that keeps the size
// and puts the modification time back (touch -r, cp -p of an edited file, damage on disk)
// moves it. Links move it too: link(2) and unlink(2) change the inode's change time, and
// every save of a project links its photos into the new project folder and unlinks the
// old one's. So a change time that moved alone is no proof of new bytes; the digest
// (sameBytes) settles it.
//
// The digest reads only a regular file, through a descriptor that never waits to open
// (fm::RegularFile): a named pipe put in the file's place is never read. Given the file
// already open, it reads that descriptor, whatever the path names by then.
//
// Threads: any; reads the file on the caller's thread.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace fm {
class RegularFile;
}

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // ns since the epoch
    qint64 changed = 0; // ns since the epoch

    // None when the path is not there.
    static std::optional<FileIdentity> of(const QString& path);
    // The open file as it is now (its descriptor's fstat); none when it is not open.
    static std::optional<FileIdentity> of(const fm::RegularFile& file);
    // A 64-bit digest of the file's bytes (the first half of MurmurHash3 x64 128 with
    // FFmpeg's seed: the same on every machine and in every version, so it may be stored);
    // none when the file cannot be read or is no regular file. About 7 GB/s from the page
    // cache.
    static std::optional<quint64> digestOf(const QString& path);
    static std::optional<quint64> digestOf(const fm::RegularFile& file);
    bool operator==(const FileIdentity&) const = default;
    // The modification time in milliseconds, as a photo's small-image stamp records it.
    qint64 modifiedMs() const { return modified / 1000000; }
};
