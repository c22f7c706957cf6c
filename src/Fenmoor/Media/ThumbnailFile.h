#pragma once
// ThumbnailFile: the thumbnail of one file of the person's folders, made on a worker of
// its page (ThumbnailWorkers).
//
// Only a regular file is read: the file is opened without blocking (O_NONBLOCK) and
// looked at through that descriptor, so a FIFO, socket or device (one swapped in after
// the listing too) is never read and never holds the thread. An image's header is read
// first (its first kHeadBytes), and what its decode would hold in memory is reckoned
// from it (ThumbnailCost): a picture whose decode needs more than all the thumbnails'
// decodes may hold at once (kDecodeBytes: a progressive JPEG's coefficients counted, a
// 16-bit PNG at its depth), or that declares more pixels than its format decodes in a
// short while (kMostPixels, kMostScaledPixels), or a file of more than kMostImageBytes, is
// not decoded and not read further: the caller is told it is too large to show
// (Made::tooLarge). Any other is read whole (outside every lock), then decoded from
// memory, scaled down as it decodes where its format can (JPEG), once its memory is free
// in the process's budget of thumbnail decodes (DecodeBudget::thumbnails()). The decode
// and the wait for its memory are marked as reading no file (ThumbnailWorkers::Decoding),
// so a slow decode adds no thread beside it. A video's first frame comes through the
// engine, from the descriptor opened here; its first and last bytes are read first,
// outside the engine's locks, so a disk that does not answer holds this thread rather
// than a lock the window takes. Its decode takes its share of the same budget, reckoned
// from its header (VideoThumbnail): one that needs more than the whole is too large to
// show, and is not decoded. A file that gives no picture says why (Made::failure). Files are read without
// changing their time of last access where the person owns them (a folder's watch would hear that as a change
// of the folder).
//
// Threads: any thread; no state.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace ThumbnailFile {

constexpr qint64 kMostImageBytes = qint64 {96} << 20;
constexpr qint64 kHeadBytes = qint64 {256} << 10;
constexpr qint64 kMostPixels = 40'000'000;
constexpr qint64 kMostScaledPixels = 250'000'000;
constexpr qint64 kDecodeBytes = qint64 {192} << 20;

// Why a file that was read gave no picture.
enum class Failure {
    None,
    NoVideo, // a video the engine does not open, or without pictures
    NoPicture, // no picture decoded from it
    NoMemory, // the memory its decode asked for was refused
};

struct Made {
    QImage picture; // null: none (not a picture, refused, or unreadable)
    bool regular = false; // the path named a regular file
    bool whole = true; // false: the file ends before its picture does (still being written)
    bool dropped = false; // no longer wanted once read: nothing was decoded
    // Too large to be decoded for a thumbnail: nothing was decoded, nor read past its head.
    bool tooLarge = false;
    QSize stored; // the picture's stored sides, when its header was read
    Failure failure = Failure::None; // no picture, though its file was read (not tooLarge)
};

// The thumbnail of the file at `path` (opened by `native`, its bytes on disk, when given:
// a name not in UTF-8), fitted into `box`. `wanted` is asked once the bytes have been
// read: false drops the work there, before any decoding.
Made make(const QString& path, bool video, QSize box, const std::function<bool()>& wanted = {},
    const QByteArray& native = {});

// An image's picture decoded from its bytes, fitted into `box` (null when the bytes give
// none); *whole says whether the bytes hold the whole picture. The caller has judged its
// cost (ThumbnailCost) and taken its memory.
QImage decode(const QByteArray& bytes, QSize box, bool* whole = nullptr);

} // namespace ThumbnailFile
