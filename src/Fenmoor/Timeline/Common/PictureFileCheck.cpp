#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// An IEND chunk: no data, its type and its CRC.
constexpr unsigned char kPngEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

bool restart(unsigned char m)
{
    return m >= 0xD0 && m <= 0xD7;
}

// Markers that stand alone, without a length.
bool standalone(unsigned char m)
{
    return m == kStartOfImage || m == 0x01 || restart(m);
}

// From `at`, the position of the next marker (0xFF and a byte that is neither 0x00, a
// stuffed 0xFF in picture data, nor a restart marker, which the picture data holds);
// `size` when the file ends first.
qint64 nextMarker(const unsigned char* d, qint64 size, qint64 at)
{
    for (qint64 i = at; i + 1 < size; ++i) {
        if (d[i] != kMarker) {
            continue;
        }
        const unsigned char m = d[i + 1];
        if (m != 0x00 && m != kMarker && !restart(m)) {
            return i;
        }
    }
    return size;
}

// Whether the JPEG data reaches its end-of-image marker.
bool jpegReachesEnd(const unsigned char* d, qint64 size)
{
    qint64 at = 2;
    for (;;) {
        at = nextMarker(d, size, at);
        if (at >= size) {
            return false;
        }
        const unsigned char m = d[at + 1];
        if (m == kEndOfImage) {
            return true;
        }
        if (standalone(m)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) {
            return false;
        }
        const qint64 length = (qint64(d[at + 2]) << 8) | d[at + 3];
        // A scan's picture data follows its header and runs to the next marker.
        at += 2 + length;
        if (at > size) {
            return false;
        }
    }
}

// Whether the PNG chunks reach IEND.
bool pngReachesEnd(const unsigned char* d, qint64 size)
{
    qint64 at = sizeof kPngSignature;
    while (at + 8 <= size) {
        const qint64 length
            = (qint64(d[at]) << 24) | (qint64(d[at + 1]) << 16) | (qint64(d[at + 2]) << 8) | d[at + 3];
        // A chunk is its length, type, data and CRC; one the file ends inside is cut.
        if (at + 12 + length > size) {
            return false;
        }
        if (std::memcmp(d + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += 12 + length;
    }
    return false;
}

} // namespace

bool PictureFileCheck::isPicture(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        return false;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

bool PictureFileCheck::isCutShort(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    const QByteArray head = file.read(sizeof kPngSignature);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    const bool jpeg = head.size() >= 2 && h[0] == kMarker && h[1] == kStartOfImage;
    const bool png = head.size() == qsizetype(sizeof kPngSignature)
        && std::memcmp(h, kPngSignature, sizeof kPngSignature) == 0;
    if (!jpeg && !png) {
        return false;
    }
    // The common case: the file ends as its format ends.
    const qint64 tail = png ? qint64(sizeof kPngEnd) : 2;
    if (size >= qint64(head.size()) + tail && file.seek(size - tail)) {
        const QByteArray last = file.read(tail);
        const auto* l = reinterpret_cast<const unsigned char*>(last.constData());
        if (png ? last.size() == tail && std::memcmp(l, kPngEnd, sizeof kPngEnd) == 0
                : last.size() == 2 && l[0] == kMarker && l[1] == kEndOfImage) {
            return false;
        }
    }
    const auto reachesEnd = [png](const unsigned char* d, qint64 n) {
        return png ? pngReachesEnd(d, n) : jpegReachesEnd(d, n);
    };
    if (uchar* mapped = file.map(0, size)) {
        const bool whole = reachesEnd(mapped, size);
        file.unmap(mapped);
        return !whole;
    }
    if (!file.seek(0)) {
        return false;
    }
    const QByteArray all = file.readAll();
    return !reachesEnd(reinterpret_cast<const unsigned char*>(all.constData()), all.size());
}
