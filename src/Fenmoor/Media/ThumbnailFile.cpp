#include "Fenmoor/Media/ThumbnailFile.h"

#include "Fenmoor/Source/Convert/VideoDecoding.h"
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
    const bool scalesAsItDecodes = format == "jpeg" || format == "jpg";
    if (size.isValid()) {
        const qint64 pixels = qint64 {size.width()} * size.height();
        if (pixels > (scalesAsItDecodes ? kMostScaledPixels : kMostPixels)) {
            return {};
        }
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    } else if (bytes.size() > (qsizetype {16} << 20)) {
        // A format that does not say its size before it decodes: only a small one.
        return {};
    }
    return fitted(reader.read(), box);
}

Made make(
    const QString& path, bool video, QSize box, const std::function<bool()>& wanted, const QByteArray& native)
{
    Made made;
    const fm::RegularFile file(native.isEmpty() ? QFile::encodeName(path) : native, true);
    if (!file.isOpen()) {
        return made;
    }
    made.regular = true;
    if (!video) {
        if (file.size() > kMostImageBytes) {
            return made;
        }
        const QByteArray bytes = file.read(0, file.size());
        if (wanted && !wanted()) {
            made.dropped = true;
            return made;
        }
        if (bytes.isEmpty()) {
            made.whole = false;
            return made;
        }
        const fm::WorkUnderWay decoding;
        made.picture = decode(bytes, box, &made.whole);
        return made;
    }
    // What the engine's opening reads first (the container's head, and its index where a
    // recorder put it at the end), read here, away from its locks.
    constexpr qint64 kEdge = qint64 {1} << 20;
    const bool read = !file.read(0, kEdge).isEmpty()
        && !file.read(std::max<qint64>(0, file.size() - kEdge), kEdge).isEmpty();
    if (wanted && !wanted()) {
        made.dropped = true;
        return made;
    }
    if (!read) {
        made.whole = false;
        return made;
    }
    const fm::WorkUnderWay decoding;
    // Open only while it grabs: a grabber holds descriptors and decoder memory. It opens
    // the file this descriptor holds, whatever the path names by now.
    VideoDecoding decoder;
    if (decoder.loadMovieFromPath(QStringLiteral("/proc/self/fd/%1").arg(file.descriptor()))) {
        made.picture = fitted(decoder.getPreviewImageForTime(0.0f), box);
    }
    made.whole = !made.picture.isNull();
    return made;
}

} // namespace ThumbnailFile
