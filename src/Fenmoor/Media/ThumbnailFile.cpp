#include "Fenmoor/Media/ThumbnailFile.h"

#include "Fenmoor/Media/DecodeBudget.h"
#include "Fenmoor/Media/ThumbnailCost.h"
#include "Fenmoor/Media/ThumbnailWorkers.h"
#include "Fenmoor/Media/VideoThumbnail.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace ThumbnailFile {

namespace {

// Whether the bytes end where their format says the picture ends: a JPEG's end marker
// (cameras may put more after it), a PNG's last chunk. Other formats count as whole.
bool endsWhole(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "jpeg" || format == "jpg") {
        const qsizetype from = std::max<qsizetype>(0, bytes.size() - (qsizetype {64} << 10));
        return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), from) >= 0;
    }
    if (format == "png") {
        return bytes.right(16).contains("IEND");
    }
    return true;
}

QImage fitted(QImage picture, QSize box)
{
    if (!picture.isNull() && (picture.width() > box.width() || picture.height() > box.height())) {
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

// A format whose reader does not say its size before it decodes: decoded only when its
// file is small, and counted as this much memory.
constexpr qint64 kMostUnsizedBytes = qint64 {16} << 20;
constexpr qint64 kUnsizedCost = qint64 {64} << 20;

// Whether a picture of this cost is too large to decode for a thumbnail.
bool tooLarge(const ThumbnailCost::Cost& cost)
{
    const bool scalesAsItDecodes = cost.format == "jpeg";
    return cost.known()
        && (!DecodeBudget::thumbnails().fits(cost.bytes)
            || qint64 {cost.size.width()} * cost.size.height()
                > (scalesAsItDecodes ? kMostScaledPixels : kMostPixels));
}

// The image's picture from the open file: its head first, the rest only for a picture
// that may be decoded.
void makeImage(const fm::RegularFile& file, QSize box, const std::function<bool()>& wanted, Made& made)
{
    const qint64 size = file.size();
    QByteArray bytes = file.read(0, std::min(size, kHeadBytes));
    if (bytes.isEmpty()) {
        made.whole = false;
        return;
    }
    ThumbnailCost::Cost cost = ThumbnailCost::of(bytes, box);
    made.stored = cost.size;
    // A file of another kind (its head shows no picture) is never called too large.
    made.tooLarge = tooLarge(cost) || (size > kMostImageBytes && !cost.format.isEmpty());
    if (made.tooLarge || size > kMostImageBytes) {
        return;
    }
    if (bytes.size() < size) {
        const QByteArray rest = file.read(bytes.size(), size - bytes.size());
        if (rest.isEmpty()) {
            made.whole = false;
            return;
        }
        bytes += rest;
        if (!cost.known()) {
            // A header longer than the head.
            cost = ThumbnailCost::of(bytes, box);
            made.stored = cost.size;
            made.tooLarge = tooLarge(cost);
            if (made.tooLarge) {
                return;
            }
        }
    }
    if (wanted && !wanted()) {
        made.dropped = true;
        return;
    }
    if (!cost.known() && bytes.size() > kMostUnsizedBytes) {
        made.failure = Failure::NoPicture;
        return;
    }
    // From here on no file is read: however long the wait and the decode, no thread is
    // started beside this one.
    const ThumbnailWorkers::Decoding decoding;
    const std::optional<DecodeBudget::Lease> memory
        = DecodeBudget::thumbnails().take(cost.known() ? cost.bytes : kUnsizedCost, wanted);
    if (!memory) {
        made.dropped = true;
        return;
    }
    const fm::WorkUnderWay decodes(fm::WorkKind::Thumbnail);
    made.picture = decode(bytes, box, &made.whole);
    if (made.picture.isNull()) {
        made.failure = Failure::NoPicture;
    }
}

} // namespace

QImage decode(const QByteArray& bytes, QSize box, bool* whole)
{
    QByteArray data = bytes; // shared: QBuffer wants a pointer it may write through
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (whole) {
        *whole = endsWhole(bytes, format);
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    return fitted(reader.read(), box);
}

namespace {

// What the engine's opening reads first (the container's head, and its index where a
// recorder put it at the end), read here, away from its locks; false when the file gives
// none of it.
bool readEdges(const fm::RegularFile& file)
{
    constexpr qint64 kEdge = qint64 {1} << 20;
    return !file.read(0, kEdge).isEmpty()
        && !file.read(std::max<qint64>(0, file.size() - kEdge), kEdge).isEmpty();
}

// The engine's first picture of the video, once its decode's memory is free in the
// budget (`cost`, or the whole budget where its header did not say its picture's sides).
void takeFirstPicture(
    const QString& opened, qint64 cost, QSize box, const std::function<bool()>& wanted, Made& made)
{
    DecodeBudget& budget = DecodeBudget::thumbnails();
    const ThumbnailWorkers::Decoding decoding;
    // A video whose first packets did not say its picture's sides either: opened alone,
    // and measured once the engine has opened it.
    const std::optional<DecodeBudget::Lease> memory = budget.take(cost > 0 ? cost : budget.total(), wanted);
    if (!memory) {
        made.dropped = true;
        return;
    }
    const fm::WorkUnderWay decodes(fm::WorkKind::Thumbnail);
    VideoThumbnail::Failure failure = VideoThumbnail::Failure::None;
    QSize size;
    made.picture = VideoThumbnail::firstPicture(opened, box, &failure, cost > 0 ? 0 : budget.total(), &size);
    switch (failure) {
    case VideoThumbnail::Failure::None:
        break;
    case VideoThumbnail::Failure::TooLarge:
        made.tooLarge = true;
        made.stored = size;
        return;
    case VideoThumbnail::Failure::NoVideo:
        made.failure = Failure::NoVideo;
        break;
    case VideoThumbnail::Failure::NoPicture:
        made.failure = Failure::NoPicture;
        break;
    }
    // No picture may also be a file still being written: it is looked at again.
    made.whole = !made.picture.isNull();
}

// The video's first picture from the open file: its edges read first, then its decode's
// cost reckoned from its header; one too large for the budget is not decoded.
void makeVideo(const fm::RegularFile& file, QSize box, const std::function<bool()>& wanted, Made& made)
{
    const bool read = readEdges(file);
    if (wanted && !wanted()) {
        made.dropped = true;
        return;
    }
    if (!read) {
        made.whole = false;
        return;
    }
    // The engine opens the file this descriptor holds, whatever the path names by now.
    const QString opened = QStringLiteral("/proc/self/fd/%1").arg(file.descriptor());
    const VideoThumbnail::Header header = VideoThumbnail::header(opened);
    made.stored = header.size;
    if (!header.opened) {
        made.failure = Failure::NoVideo;
        made.whole = false;
        return;
    }
    const qint64 cost = VideoThumbnail::cost(header);
    if (!DecodeBudget::thumbnails().fits(cost)) {
        made.tooLarge = true;
        return;
    }
    if (wanted && !wanted()) {
        made.dropped = true;
        return;
    }
    takeFirstPicture(opened, cost, box, wanted, made);
}

} // namespace

Made make(
    const QString& path, bool video, QSize box, const std::function<bool()>& wanted, const QByteArray& native)
{
    Made made;
    const fm::RegularFile file(native.isEmpty() ? QFile::encodeName(path) : native, true);
    if (!file.isOpen()) {
        return made;
    }
    made.regular = true;
    if (video) {
        makeVideo(file, box, wanted, made);
    } else {
        makeImage(file, box, wanted, made);
    }
    return made;
}

} // namespace ThumbnailFile
