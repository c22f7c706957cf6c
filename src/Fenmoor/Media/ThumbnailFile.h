#pragma once
// ThumbnailFile: the thumbnail of one file of the person's folders, made on a worker of
// its page (ThumbnailWorkers).
//
// Only a regular file is read: the file is opened without blocking (O_NONBLOCK) and
// looked at through that descriptor, so a FIFO, socket or device (one swapped in after
// the listing too) is never read and never holds the thread. An image's bytes are read
// whole (at most kMostImageBytes) by the worker, outside every lock, then decoded from
// memory, scaled down as it decodes where its format can (JPEG) and refused when it
// declares more pixels than its format can decode in a short while (kMostPixels,
// kMostScaledPixels): a picture that claims to be huge costs nothing. A video's first
// frame comes through the engine, from the descriptor opened here; its first and last
// bytes are read first, outside the engine's locks, so a disk that does not answer holds
// this thread rather than a lock the window takes. Files are read without changing their
// time of last access where the person owns them (a folder's watch would hear that as a
// change of the folder).
//
// Threads: any thread; no state.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace ThumbnailFile {

constexpr qint64 kMostImageBytes = qint64 {96} << 20;
constexpr qint64 kMostPixels = 40'000'000;
constexpr qint64 kMostScaledPixels = 250'000'000;

struct Made {
    QImage picture; // null: none (not a picture, refused, or unreadable)
    bool regular = false; // the path named a regular file
    bool whole = true; // false: the file ends before its picture does (still being written)
    bool dropped = false; // no longer wanted once read: nothing was decoded
};

// The thumbnail of the file at `path` (opened by `native`, its bytes on disk, when given:
// a name not in UTF-8), fitted into `box`. `wanted` is asked once the bytes have been
// read: false drops the work there, before any decoding.
Made make(const QString& path, bool video, QSize box, const std::function<bool()>& wanted = {},
    const QByteArray& native = {});

// An image's picture decoded from its bytes, fitted into `box` (null when the bytes give
// none or declare too many pixels); *whole says whether the bytes hold the whole picture.
QImage decode(const QByteArray& bytes, QSize box, bool* whole = nullptr);

} // namespace ThumbnailFile
