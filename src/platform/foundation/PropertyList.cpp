/*
 * Reads and writes whole property lists as nested QVariants, in memory or in files. Reading parses
 * the bytes into a libplist tree and walks it with fromNode; writing builds a tree with toNode and
 * newDictNode, which call each other for nested containers, and then serialises it. Both walks
 * start at depth 1 and stop at the shared depth limit. The public functions collect messages in a
 * local string, so callers may pass a null error, and a failure anywhere inside a value fails the
 * whole value.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PlistSupport.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace fm {

using plistsupport::PlistPtr;

namespace {

// error must be non-null and empty on entry, because a non-empty text is also the signal that
// stops the walk. After a failure the containers already begun come back partly filled, so the
// caller has to look at error and not at the result.
QVariant fromNode(plist_t node, int depth, QString* error)
{
    if (depth > plistsupport::kMaxDepth) {
        *error = QStringLiteral("the property list nests deeper than %1 levels").arg(plistsupport::kMaxDepth);
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n && error->isEmpty(); ++i) {
            list.push_back(fromNode(plist_array_get_item(node, i), depth + 1, error));
        }
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plistsupport::forEachDictItem(node, [&](const QString& key, plist_t value) {
            // forEachDictItem cannot be left early, so after an error the remaining entries are
            // still visited but skipped.
            if (error->isEmpty()) {
                map.insert(key, fromNode(value, depth + 1, error));
            }
        });
        return map;
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // A UID becomes a plain integer, so writing the value back produces an integer node and
        // not a UID.
        return QVariant(static_cast<qint64>(uid));
    }
    default:
        return plistsupport::scalarValue(node);
    }
}

template <class Map> plist_t newDictNode(const Map& map, int depth, PlistFormat format, QString* error);

// XML dates hold whole seconds and libplist truncates toward 2001, which moves an
// earlier date forward; flooring first keeps every date on its own second.
QVariant wholeSeconds(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // The double remainder keeps the part taken off between 0 and 999 for negative times too:
    // -1500 gives -500, then 500, and the date moves back to -2000. A single remainder would move
    // it forward to -1000.
    return date.addMSecs(-(((ms % 1000) + 1000) % 1000));
}

// Returns a node the caller owns, or null with *error set.
plist_t toNode(const QVariant& value, int depth, PlistFormat format, QString* error)
{
    if (depth > plistsupport::kMaxDepth) {
        *error = QStringLiteral("the value nests deeper than %1 levels").arg(plistsupport::kMaxDepth);
        return nullptr;
    }
    bool handled = false;
    // The type is tested first because toDateTime would also convert a string that looks like a
    // date. An invalid date is passed on unchanged, so that newScalarNode refuses it with its own
    // message.
    const bool xmlDate = format == PlistFormat::Xml && value.metaType().id() == QMetaType::QDateTime
        && value.toDateTime().isValid();
    plist_t scalar
        = plistsupport::newScalarNode(xmlDate ? wholeSeconds(value.toDateTime()) : value, &handled, error);
    if (handled) {
        return scalar;
    }
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& element : value.toList()) {
            plist_t child = toNode(element, depth + 1, format, error);
            if (!child) {
                // Leaving here frees the array together with the children already appended, since
                // PlistPtr still owns it. One element that cannot be stored therefore fails the
                // whole list.
                return nullptr;
            }
            // From here on the array owns child, which must not be freed separately.
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case QMetaType::QVariantMap:
        // depth is passed on as it is, because the dictionary is this same node; newDictNode adds
        // one for its entries.
        return newDictNode(value.toMap(), depth, format, error);
    case QMetaType::QVariantHash:
        return newDictNode(value.toHash(), depth, format, error);
    default:
        *error = value.isValid()
            ? QStringLiteral("a value of type %1 cannot be stored in a property list").arg(value.typeName())
            : QStringLiteral("an empty value cannot be stored in a property list");
        return nullptr;
    }
}

template <class Map> plist_t newDictNode(const Map& map, int depth, PlistFormat format, QString* error)
{
    PlistPtr dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        plist_t child = toNode(it.value(), depth + 1, format, error);
        if (!child) {
            return nullptr;
        }
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child);
    }
    return dict.release();
}

void setError(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
}

} // namespace

QVariant PropertyList::fromData(const QByteArray& data, QString* error, const QString& sourceName)
{
    const QString where = sourceName.isEmpty() ? QString() : sourceName + QStringLiteral(": ");
    QString why;
    PlistPtr root = plistsupport::parse(data, &why);
    if (!root) {
        setError(error, where + why);
        return {};
    }
    QVariant value = fromNode(root.get(), 1, &why);
    // Tests the message and not the value, as fromNode can return a partly filled container after
    // a nested failure.
    if (!why.isEmpty()) {
        setError(error, where + why);
        return {};
    }
    return value;
}

QVariant PropertyList::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("%1: cannot open (%2)").arg(path, file.errorString()));
        return {};
    }
    return fromData(file.readAll(), error, path);
}

QByteArray PropertyList::toData(const QVariant& value, PlistFormat format, QString* error)
{
    QString why;
    PlistPtr root(toNode(value, 1, format, &why));
    if (!root) {
        setError(error, why);
        return {};
    }
    QByteArray bytes = format == PlistFormat::Binary ? plistsupport::toBinary(root.get())
                                                     : plistsupport::toXml(root.get());
    // Empty bytes are the sign of failure for callers, writeFile among them, so they come with a
    // message here.
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("libplist could not serialise the value"));
    }
    return bytes;
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, PlistFormat format, QString* error)
{
    QString why;
    // Converting before the file is opened means that a value which cannot be stored leaves an
    // existing file untouched.
    const QByteArray bytes = toData(value, format, &why);
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("%1: %2").arg(path, why));
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
    // opening or writing fails, or fewer bytes are taken than given, commit is not reached and the
    // old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, QStringLiteral("%1: cannot write (%2)").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace fm
