// Strings holding a NUL, made readable whole by libplist (see PlistSupport.h).

#include "platform/foundation/PlistBinaryLayout.h"
#include "platform/foundation/PlistSupport.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace fm::plistsupport {

namespace {

using binary::kTrailerSize;
using binary::readBigEndian;
constexpr auto& kBinaryMagic = binary::kMagic;

void appendBigEndian(QByteArray& out, quint64 v, int size)
{
    for (int i = size - 1; i >= 0; --i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

int bytesFor(quint64 v)
{
    int size = 1;
    while (size < 8 && (v >> (8 * size)) != 0) {
        ++size;
    }
    return size;
}

// The bytes of an ASCII string object (marker 0x5), or none when it is something else
// or runs past the objects.
std::optional<QByteArray> asciiString(const uchar* d, quint64 offset, quint64 objectsEnd)
{
    if (offset < 8 || offset >= objectsEnd || (d[offset] >> 4) != 0x5) {
        return std::nullopt;
    }
    quint64 length = d[offset] & 0x0F;
    quint64 pos = offset + 1;
    if (length == 0x0F) {
        if (pos >= objectsEnd || (d[pos] >> 4) != 0x1 || (d[pos] & 0x0F) > 3) {
            return std::nullopt;
        }
        const int size = 1 << (d[pos] & 0x0F);
        if (pos + 1 + size > objectsEnd) {
            return std::nullopt;
        }
        length = readBigEndian(d + pos + 1, size);
        pos += 1 + size;
    }
    if (length > objectsEnd - pos) {
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char*>(d + pos), static_cast<qsizetype>(length));
}

} // namespace

QByteArray withWholeStrings(const QByteArray& data)
{
    if (!data.startsWith(kBinaryMagic)) {
        // XML holds no NUL character, and libplist reads the text after a NUL byte as
        // NULs: each is read as U+0001, a control character too, so the rest is kept.
        return data.contains('\0') ? QByteArray(data).replace('\0', '\x01') : data;
    }
    if (data.size() < qsizetype(sizeof kBinaryMagic - 1) + kTrailerSize) {
        return data;
    }
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    const auto n = static_cast<quint64>(data.size());
    const uchar* t = d + n - kTrailerSize;
    const int offsetSize = t[6];
    const quint64 objectCount = readBigEndian(t + 8, 8);
    const quint64 tableOffset = readBigEndian(t + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || tableOffset < 8 || tableOffset > n - kTrailerSize
        || objectCount > (n - kTrailerSize - tableOffset) / offsetSize) {
        return data;
    }

    // libplist keeps an ASCII string up to its first NUL, a UTF-16 one whole: each ASCII
    // string holding a NUL is written again as UTF-16 after the objects, and its entry of
    // the offset table points there.
    std::vector<quint64> offsets(objectCount);
    QByteArray widened;
    for (quint64 i = 0; i < objectCount; ++i) {
        offsets[i] = readBigEndian(d + tableOffset + i * offsetSize, offsetSize);
        const std::optional<QByteArray> ascii = asciiString(d, offsets[i], tableOffset);
        if (!ascii || !ascii->contains('\0')) {
            continue;
        }
        // What the string reads as (bytes that are no UTF-8 become U+FFFD, as they do
        // when libplist reads them), as UTF-16.
        const QString text = QString::fromUtf8(*ascii);
        offsets[i] = tableOffset + static_cast<quint64>(widened.size());
        widened.append(char(0x6F)).append(char(0x13));
        appendBigEndian(widened, static_cast<quint64>(text.size()), 8);
        for (const QChar c : text) {
            appendBigEndian(widened, c.unicode(), 2);
        }
    }
    if (widened.isEmpty()) {
        return data;
    }
    QByteArray out = data.left(static_cast<qsizetype>(tableOffset)) + widened;
    const quint64 newTable = static_cast<quint64>(out.size());
    const int newOffsetSize = std::max(offsetSize, bytesFor(newTable));
    for (const quint64 offset : offsets) {
        appendBigEndian(out, offset, newOffsetSize);
    }
    QByteArray trailer(reinterpret_cast<const char*>(t), kTrailerSize);
    trailer[6] = static_cast<char>(newOffsetSize);
    trailer.truncate(24);
    appendBigEndian(trailer, newTable, 8);
    return out + trailer;
}

} // namespace fm::plistsupport
