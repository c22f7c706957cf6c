#pragma once
// Internal to the foundation layer: the names that KeyedArchiver writes and
// KeyedUnarchiver expects (the layout is described in KeyedArchiver.h).

#include <QString>

namespace fm::archiveformat {

inline constexpr char kArchiverKey[] = "$archiver";
inline constexpr char kArchiverName[] = "FenmoorKeyedArchiver";
inline constexpr char kVersionKey[] = "$version";
inline constexpr qint64 kVersion = 1;
inline constexpr char kTopKey[] = "$top";
inline constexpr char kObjectsKey[] = "$objects";
inline constexpr char kClassKey[] = "$class";
inline constexpr char kNullObject[] = "$null";
inline constexpr char kRootKey[] = "root";

// Tags of the typed values stored as dictionaries, and their fields.
inline constexpr char kDateTag[] = "$date";
inline constexpr char kRectTag[] = "$rect";
inline constexpr char kSizeTag[] = "$size";
inline constexpr char kPointTag[] = "$point";
inline constexpr char kColorTag[] = "$color";
inline constexpr char kImageTag[] = "$image";

// Keys that begin with "$" are reserved for the archive; a caller's key that begins with
// "$" is stored with one more "$" in front.
inline QString escapeKey(const QString& key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

// The caller's key for a stored key, or an empty string for a reserved key.
inline QString unescapeKey(const QString& stored)
{
    if (!stored.startsWith(QLatin1Char('$'))) {
        return stored;
    }
    return stored.startsWith(QLatin1String("$$")) ? stored.mid(1) : QString();
}

} // namespace fm::archiveformat
