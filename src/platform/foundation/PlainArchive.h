#pragma once
// PlainArchive: a dictionary of plain values (strings, numbers, booleans, and lists and
// dictionaries of those) as a keyed archive, and the strict reading of such an archive
// from an untrusted source (a drag from another application, say).
//
// Writing goes through KeyedArchiver, so the bytes are an ordinary archive with the
// dictionary under "root". Reading never recreates an object: the bytes are parsed as a
// property list (with the shape check of the foundation's plist reader) and walked; an
// archive that holds any object, tagged value (date, colour, image, ...), raw data, or
// nesting deeper than kMaxPlainDepth is refused as a whole.
//
// Threads: reentrant; no state. Failure: nullopt / empty bytes and *error set.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace fm {

class PlainArchive {
public:
    static constexpr int kMaxPlainDepth = 16;

    // Empty bytes (and *error) when the dictionary holds anything but plain values.
    static QByteArray encode(const QVariantMap& dictionary, QString* error = nullptr);
    static std::optional<QVariantMap> decode(const QByteArray& data, QString* error = nullptr);

    // True when the value is plain (see above) within the depth limit.
    static bool isPlain(const QVariant& value, int depth = 0);
};

} // namespace fm
