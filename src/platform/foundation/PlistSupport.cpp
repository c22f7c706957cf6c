/*
 * Converts single values between libplist nodes and Qt types, and guards the way in from raw
 * bytes. Incoming data goes through parse, which refuses a bad size or shape before libplist
 * builds a tree and then hands the root to an owning PlistPtr. From there scalarValue turns leaf
 * nodes into QVariants, while newScalarNode goes the other way and toBinary and toXml write a
 * finished tree out. A bare plist_t returned by the node makers belongs to the caller, who must
 * free it or attach it to a container.
 */
#include "platform/foundation/PlistSupport.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace fm::plistsupport {

namespace {

// Seconds between the Unix epoch and 2001-01-01 UTC, where plist dates count from.
constexpr qint64 kPlistEpochMs = 978'307'200'000;

} // namespace

PlistPtr parse(const QByteArray& data, QString* error)
{
    if (data.isEmpty()) {
        *error = QStringLiteral("the property list is empty");
        return nullptr;
    }
    if (static_cast<quint64>(data.size()) > std::numeric_limits<uint32_t>::max()) {
        *error = QStringLiteral("the property list is larger than 4 GB");
        return nullptr;
    }
    if (!checkShape(data, error)) {
        return nullptr;
    }
    // Must come after checkShape, since the rewriting relies on offsets and tables already found
    // to be in bounds.
    const QByteArray whole = withWholeStrings(data);
    // The rewriting can enlarge the data, as an ASCII string holding a NUL is stored a second time
    // at two bytes per unit. Without this second test the cast to uint32_t below could cut the
    // size short.
    if (static_cast<quint64>(whole.size()) > std::numeric_limits<uint32_t>::max()) {
        *error = QStringLiteral("the property list is larger than 4 GB");
        return nullptr;
    }
    plist_t node = nullptr;
    plist_from_memory(whole.constData(), static_cast<uint32_t>(whole.size()), &node);
    if (!node) {
        *error = plist_is_binary(data.constData(), static_cast<uint32_t>(data.size()))
            ? QStringLiteral("not a valid binary property list")
            : QStringLiteral("not a valid XML property list");
        return nullptr;
    }
    return PlistPtr(node);
}

namespace {

// write allocates the buffer, and release has to be the libplist function that matches it. The
// bytes are copied into out before the release, so the result stands on its own; a null buffer
// gives an empty array.
QByteArray serialise(plist_t node, void (*write)(plist_t, char**, uint32_t*), void (*release)(char*))
{
    char* bytes = nullptr;
    uint32_t length = 0;
    write(node, &bytes, &length);
    QByteArray out(bytes, bytes ? static_cast<qsizetype>(length) : 0);
    if (bytes) {
        release(bytes);
    }
    return out;
}

} // namespace

QByteArray toBinary(plist_t node)
{
    return serialise(node, plist_to_bin, plist_to_bin_free);
}

QByteArray toXml(plist_t node)
{
    return serialise(node, plist_to_xml, plist_to_xml_free);
}

plist_t newStringNode(const QString& s)
{
    return plist_new_string(s.toUtf8().constData());
}

QString stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING) {
        return {};
    }
    uint64_t length = 0;
    // Reading by length rather than up to a terminator keeps the characters after a NUL, which
    // withWholeStrings made readable.
    const char* p = plist_get_string_ptr(node, &length);
    return p ? QString::fromUtf8(p, static_cast<qsizetype>(length)) : QString();
}

plist_t newDateNode(const QDateTime& value)
{
    if (!value.isValid()) {
        return nullptr;
    }
    qint64 ms = value.toMSecsSinceEpoch() - kPlistEpochMs;
    if (ms > -1000 && ms < 0) {
        // libplist reads a time between -1 s and 0 back with its sign lost; the last
        // second before the epoch keeps whole seconds only.
        ms = -1000;
    }
    // Rounds down, so that the fraction is never negative: 1.5 s before 2001 is ms = -1500, which
    // gives sec = -(2499 / 1000) = -2 and usec = 500000. Plain division would give -1 and a
    // fraction of -500000.
    const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    const qint64 usec = (ms - sec * 1000) * 1000;
    return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
}

namespace {

QDateTime dateValue(plist_t node)
{
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // libplist splits a negative time into a truncated second and the magnitude of the
    // fraction, so the fraction is subtracted there.
    const qint64 fractionMs = qRound64(static_cast<double>(usec) / 1000.0);
    // The same date reads back as sec = -1 and usec = 500000, so ms = -1000 - 500 = -1500. A
    // fraction that rounds up to 1000 ms simply carries into the neighbouring second.
    const qint64 ms = static_cast<qint64>(sec) * 1000 + (sec < 0 ? -fractionMs : fractionMs);
    return QDateTime::fromMSecsSinceEpoch(ms + kPlistEpochMs, QTimeZone::utc());
}

} // namespace

plist_t newScalarNode(const QVariant& value, bool* handled, QString* error)
{
    *handled = true;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Stored as a signed 64-bit integer, as binary plists hold them.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return newStringNode(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        plist_t node = newDateNode(value.toDateTime());
        if (!node) {
            *error = QStringLiteral("the date %1 is invalid or outside 1933-2069")
                         .arg(value.toDateTime().toString(Qt::ISODate));
        }
        // handled stays true here, so a null node tells the caller that the date was refused and
        // not that another type should be tried.
        return node;
    }
    default:
        *handled = false;
        return nullptr;
    }
}

QVariant scalarValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Undoes the cast in newScalarNode: -1 is stored as 2^64 - 1 and comes out as -1 again.
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING:
        return QVariant(stringValue(node));
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(p, p ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_DATE:
        return QVariant(dateValue(node));
    default:
        return {};
    }
}

} // namespace fm::plistsupport
