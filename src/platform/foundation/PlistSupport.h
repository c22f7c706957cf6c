#pragma once
// Internal to the foundation layer: what PropertyList and the keyed archiver share on
// top of libplist's C API. Not for use outside src/platform/foundation.
//
// libplist 2.2 parses binary plists recursively and re-parses an object each time it
// is referenced, so a small hostile file (deep nesting, or a chain of shared arrays
// that expands exponentially) exhausts the stack or memory. parse() therefore checks
// the shape of the bytes (checkShape) before libplist sees them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <plist/plist.h>

#include <memory>

namespace fm::plistsupport {

struct PlistFree {
    void operator()(plist_t node) const
    {
        if (node) {
            plist_free(node);
        }
    }
};
// plist_t is a void*, so the owner holds void.
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Containers nested deeper than this are refused (reading and writing).
constexpr int kMaxDepth = 256;
// Upper bound on the nodes libplist would build from one binary plist, counting every
// reference to a shared object again, as libplist does.
constexpr quint64 kMaxExpandedNodes = 2'000'000;

// Rejects bytes whose containers nest deeper than kMaxDepth, whose binary object graph
// has a cycle, a reference out of range or more than kMaxExpandedNodes expanded nodes,
// or whose binary tables are out of bounds.
bool checkShape(const QByteArray& data, QString* error);

// libplist 2.2 reads a binary plist's ASCII string only up to its first NUL (a UTF-16
// string it keeps whole), and an XML text past a NUL byte as NULs. The bytes with each
// ASCII string that holds a NUL stored again as UTF-16 (after the objects, its offset
// pointing there), and in XML each NUL byte made U+0001 (XML allows no NUL): a text
// then reads with all of its characters, the control ones for its owner to drop. Other
// bytes come back as they are. For bytes that passed checkShape.
QByteArray withWholeStrings(const QByteArray& data);

// Checks the shape, then parses XML or binary with its strings whole; nullptr and
// *error on failure.
PlistPtr parse(const QByteArray& data, QString* error);

// Empty bytes when libplist fails to serialise.
QByteArray toBinary(plist_t node);
QByteArray toXml(plist_t node);

// Scalars: bool, integers, float/double, QString, QByteArray, QDateTime. Returns
// nullptr and sets *handled to false for a type that is not a scalar; sets *error when
// it is a scalar that cannot be stored (a date out of range).
plist_t newScalarNode(const QVariant& value, bool* handled, QString* error);
// The value of a scalar node; invalid for containers, UIDs and keys.
QVariant scalarValue(plist_t node);

plist_t newStringNode(const QString& s);
QString stringValue(plist_t node); // empty unless a string node

// Dates: libplist keeps whole seconds since 2001-01-01 UTC in 32 bits, so the range is
// December 1933 to January 2069; nullptr for an invalid date or one out of range.
plist_t newDateNode(const QDateTime& value);

// Calls f(key, value) for each entry of a dictionary node.
template <class F> void forEachDictItem(plist_t dict, F&& f)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it) {
        return;
    }
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!key) {
            break;
        }
        const QString k = QString::fromUtf8(key);
        free(key);
        if (value) {
            f(k, value);
        }
    }
    free(it);
}

} // namespace fm::plistsupport
