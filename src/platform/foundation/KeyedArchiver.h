#pragma once
// KeyedArchiver: writes values and objects under string keys into a binary property list.
//
// Layout of an archive (a binary plist, written through libplist):
//     { "$archiver": "FenmoorKeyedArchiver", "$version": 1,
//       "$top":     { key: value, ... },                 keys encoded with no object
//       "$objects": [ "$null", { "$class": "Name", key: value, ... }, ... ] }
// Scalars, strings, data, arrays and plain dictionaries are stored in place. Dates,
// rectangles, sizes, points, colours and images are dictionaries tagged with a "$class"
// of "$date" (milliseconds since 1970 UTC, exact over QDateTime's whole range, where a
// plist date would stop at 1933 and 2069), "$rect", "$size", "$point", "$color" (RGBA
// doubles) or "$image" (PNG data); a plist date node from elsewhere reads as a date too.
// Archivable objects are stored once in "$objects" and referenced by a plist UID
// (0 is a null object), so an object reached twice, or through a cycle, is written once
// and keeps its identity when read back. A dictionary key that starts with "$" is
// written with one more "$" in front, so user keys never collide with the tags.
//
// While an object's encodeWithCoder runs, the encode calls write into that object;
// outside of any object they write into "$top". That lets an object archive its keys at
// top level with no root object (CodingBase files), or a caller archive one root object
// (archivedDataWithRootObject).
//
// Failures: an unsupported value, an unregistered class, nesting deeper than
// kMaxNesting, or an error recorded by an object (recordError, e.g. a media file that
// could not be copied into a save folder) make hasError() true; finishEncoding() still
// returns the bytes it could make, and callers that save must check hasError().
//
// Threads: one archiver is used by one thread at a time. The caller context (userInfo
// and context, see ArchiveCoder) lives with the archiver, so per-save state (such as a
// save counter) is not process-wide.
//
// Ownership: the archiver keeps every object it encoded alive until it is destroyed.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/ArchiveCoder.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace fm {

class KeyedArchiver : public ArchiveCoder {
public:
    // Deeper nesting of objects and containers than this is an error, on both sides.
    static constexpr int kMaxNesting = 256;

    KeyedArchiver();
    ~KeyedArchiver() override;
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    void encodeBool(const QString& key, bool value);
    void encodeInt(const QString& key, qint64 value);
    void encodeDouble(const QString& key, double value);
    void encodeString(const QString& key, const QString& value);
    void encodeData(const QString& key, const QByteArray& value);
    // An invalid date, colour or image is stored as a null value and reads back as the
    // caller's fallback.
    void encodeDate(const QString& key, const QDateTime& value);
    void encodeRect(const QString& key, const QRectF& value);
    void encodeSize(const QString& key, const QSizeF& value);
    void encodePoint(const QString& key, const QPointF& value);
    void encodeColor(const QString& key, const QColor& value);
    void encodeImage(const QString& key, const QImage& value);

    // A nested object (nullptr is allowed and reads back as nullptr).
    void encodeObject(const QString& key, const ArchivablePtr& object);
    void encodeObjects(const QString& key, const std::vector<ArchivablePtr>& objects);
    template <class T> void encodeObjects(const QString& key, const std::vector<std::shared_ptr<T>>& objects)
    {
        encodeObjects(key, std::vector<ArchivablePtr>(objects.begin(), objects.end()));
    }

    // Any value the archive can hold: bool, integers, float/double, QString, QStringList,
    // QByteArray, QDateTime, QRectF/QRect, QSizeF/QSize, QPointF/QPoint, QColor, QImage,
    // ArchivablePtr, and QVariantList / QVariantMap / QVariantHash of those, nested. An
    // invalid QVariant is stored as a null object. Anything else is an error.
    void encodeValue(const QString& key, const QVariant& value);

    // Ends encoding and returns the binary plist; later calls return the same bytes.
    QByteArray finishEncoding();

    // The finished archive before it is written as bytes. It holds plain data only (no
    // object of the archive), so toBinary() may run later on any one thread, for
    // instance off the GUI thread when writing the bytes of a large archive would stall
    // it. Empty bytes when libplist cannot write it.
    class Tree {
    public:
        ~Tree();
        Tree(const Tree&) = delete;
        Tree& operator=(const Tree&) = delete;
        QByteArray toBinary() const;

    private:
        friend class KeyedArchiver;
        struct Root;
        explicit Tree(std::unique_ptr<Root> root);
        std::unique_ptr<Root> root_;
    };
    // Ends encoding and hands over the archive as a tree (null, with an error recorded,
    // when encoding had already ended). Check hasError() first, as for finishEncoding().
    std::unique_ptr<Tree> finishEncodingAsTree();

    // An archive whose "$top" holds the object under "root"; empty bytes and *error set
    // when the object could not be archived.
    static QByteArray archivedDataWithRootObject(const ArchivablePtr& root, QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace fm
