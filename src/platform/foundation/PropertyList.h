#pragma once
// PropertyList: reads and writes XML and binary property lists (through libplist) as a
// QVariant tree.
//
// Values: dictionaries are QVariantMap, arrays QVariantList, strings QString, integers
// qint64, reals double, booleans bool, data QByteArray, dates QDateTime (UTC). A UID
// node (only found in keyed archives) reads as its integer value. Writing accepts the
// same types plus int/uint/float, QStringList and QVariantHash; anything else is an
// error.
//
// Failures: every reader and writer returns an invalid QVariant / empty bytes / false and
// sets *error; errors about a file name the file. Nesting deeper than 256 levels is
// refused rather than risking the stack.
//
// Threads: all functions are reentrant; they keep no state.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace fm {

enum class PlistFormat { Xml, Binary };

class PropertyList {
public:
    // Reads either format (detected from the bytes). sourceName, when given, is put
    // into error texts (a file name or a resource name).
    static QVariant fromData(
        const QByteArray& data, QString* error = nullptr, const QString& sourceName = {});
    static QVariant readFile(const QString& path, QString* error = nullptr);

    static QByteArray toData(const QVariant& value, PlistFormat format, QString* error = nullptr);
    // Writes atomically (a temporary file renamed over the path); creates no folders.
    static bool writeFile(
        const QString& path, const QVariant& value, PlistFormat format, QString* error = nullptr);
};

} // namespace fm
