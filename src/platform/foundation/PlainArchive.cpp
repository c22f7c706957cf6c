/*
 * Writes and reads dictionaries of plain values as keyed archives, with one depth limit for both
 * directions. Encoding checks the whole dictionary first and only then hands it to the archiver.
 * Decoding narrows step by step: the bytes must parse as a property list, name the expected
 * archiver, hold a single null object and have a dictionary at the root, and only then is that
 * dictionary copied out value by value. One refused value anywhere fails the whole call, so no
 * partial dictionary comes back.
 */
#include "platform/foundation/PlainArchive.h"

#include "platform/foundation/ArchiveFormat.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QVariantList>

namespace fm {

using namespace archiveformat;

namespace {

void setError(QString* error, const QString& why)
{
    if (error) {
        *error = why;
    }
}

// The plain value stored at `node`, or nullopt for anything an object, tag or raw data
// could have written. Dictionary keys come back unescaped.
std::optional<QVariant> readPlain(const QVariant& node, int depth)
{
    // The root dictionary is depth 0 and its values depth 1, so with a limit of 16 a value inside
    // 16 nested containers passes and one inside 17 does not.
    if (depth > PlainArchive::kMaxPlainDepth) {
        return std::nullopt;
    }
    switch (node.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return node;
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& item : node.toList()) {
            std::optional<QVariant> v = readPlain(item, depth + 1);
            if (!v) {
                return std::nullopt;
            }
            out.append(*v);
        }
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap map = node.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // An empty result from a key that was not empty marks a reserved key, while a key that
            // was empty to begin with is an ordinary one and is kept.
            const QString key = unescapeKey(it.key());
            if (key.isEmpty() && !it.key().isEmpty()) {
                return std::nullopt; // "$class" and the other reserved keys: a tagged value
            }
            std::optional<QVariant> v = readPlain(it.value(), depth + 1);
            if (!v) {
                return std::nullopt;
            }
            out.insert(key, *v);
        }
        return out;
    }
    default:
        return std::nullopt; // data, dates
    }
}

} // namespace

bool PlainArchive::isPlain(const QVariant& value, int depth)
{
    if (depth > kMaxPlainDepth) {
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    case QMetaType::QStringList:
        // The strings sit one level below their list, so the list itself must stay above the last
        // level allowed; there is no need to visit the items.
        return depth < kMaxPlainDepth;
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList()) {
            if (!isPlain(item, depth + 1)) {
                return false;
            }
        }
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!isPlain(it.value(), depth + 1)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

QByteArray PlainArchive::encode(const QVariantMap& dictionary, QString* error)
{
    if (!isPlain(dictionary)) {
        setError(error, QStringLiteral("the dictionary holds a value that is not plain"));
        return {};
    }
    KeyedArchiver archiver;
    archiver.encodeValue(QString::fromLatin1(kRootKey), dictionary);
    QByteArray bytes = archiver.finishEncoding();
    // Asked only after finishEncoding, so that a failure while finishing is caught as well as one
    // while encoding the value.
    if (archiver.hasError()) {
        setError(error, archiver.errorString());
        return {};
    }
    return bytes;
}

std::optional<QVariantMap> PlainArchive::decode(const QByteArray& data, QString* error)
{
    QString why;
    const QVariant plist = PropertyList::fromData(data, &why);
    if (!plist.isValid()) {
        setError(error, why);
        return std::nullopt;
    }
    const QVariantMap archive = plist.toMap();
    // toMap gives an empty map for a value of another type, so looking up keys before the type is
    // known does no harm; the type test here still refuses such a value.
    if (plist.typeId() != QMetaType::QVariantMap
        || archive.value(QString::fromLatin1(kArchiverKey)).toString() != QLatin1String(kArchiverName)) {
        setError(error, QStringLiteral("not a keyed archive"));
        return std::nullopt;
    }
    // Only the null object: anything else in the object table is an object the archive
    // would recreate.
    const QVariantList objects = archive.value(QString::fromLatin1(kObjectsKey)).toList();
    if (objects.size() != 1 || objects.front() != QVariant(QString::fromLatin1(kNullObject))) {
        setError(error, QStringLiteral("the archive holds objects"));
        return std::nullopt;
    }
    const QVariant root
        = archive.value(QString::fromLatin1(kTopKey)).toMap().value(QString::fromLatin1(kRootKey));
    // A missing top dictionary or root key gives an invalid variant, which this type test refuses
    // too.
    if (root.typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("the archive holds no dictionary"));
        return std::nullopt;
    }
    std::optional<QVariant> plain = readPlain(root, 0);
    if (!plain) {
        setError(error, QStringLiteral("the dictionary holds a value that is not plain"));
        return std::nullopt;
    }
    return plain->toMap();
}

} // namespace fm
