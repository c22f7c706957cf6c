#pragma once
// KeyedUnarchiver: reads an archive written by KeyedArchiver (layout in KeyedArchiver.h).
//
// Decoding never throws. A missing key, or a value of another type, gives the default
// (0, false, empty, nullptr) or the fallback the caller passes; numbers convert among
// themselves (an integer reads as a double and the other way round). A value that is
// present but cannot be read at all is not an error: the caller asked for the wrong type.
//
// Errors: an archive that cannot be read is refused by fromData() (nullptr and the
// reason). Faults found later, while objects are recreated (an unknown class, a UID out
// of range, an object record that is not a dictionary, nesting deeper than
// KeyedArchiver::kMaxNesting, a bad tagged value, or an error an object records), make
// the decode call return its default and are collected in errors(); callers that load a
// file check hasError() at the end.
//
// Identity: every object is created once per archive. It is registered before its
// initWithCoder runs, so a back-reference from one of its children (a cycle) resolves
// to the same pointer. Cycles then keep each other alive: shared_ptr cycles leak unless
// the model breaks them. A model class with a back-reference (a child pointing at its
// parent) should hold it as a std::weak_ptr and assign the decoded pointer to it; the
// archive layer does not decide who owns whom. The same holds when decoding fails half
// way: objects already made are released with the unarchiver, except those in a cycle.
// A property that owns any object it is given reads it with decodeValue(key, &refersBack)
// and refuses a value that leads back: only a damaged archive closes a cycle that way.
//
// Threads: one unarchiver is used by one thread at a time.
//
// Ownership: objects are returned as shared pointers; the unarchiver keeps them alive
// until it is destroyed.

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

class KeyedUnarchiver : public ArchiveCoder {
public:
    // nullptr and *error set when the bytes are not a readable archive.
    static std::unique_ptr<KeyedUnarchiver> fromData(const QByteArray& data, QString* error = nullptr);

    ~KeyedUnarchiver() override;
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // Keys of the current object (or of "$top"), without the "$" escape.
    bool containsValueForKey(const QString& key) const;
    QStringList allKeys() const;

    bool decodeBool(const QString& key, bool fallback = false);
    qint64 decodeInt(const QString& key, qint64 fallback = 0);
    double decodeDouble(const QString& key, double fallback = 0.0);
    QString decodeString(const QString& key, const QString& fallback = {});
    QByteArray decodeData(const QString& key, const QByteArray& fallback = {});
    QDateTime decodeDate(const QString& key, const QDateTime& fallback = {});
    QRectF decodeRect(const QString& key, const QRectF& fallback = {});
    QSizeF decodeSize(const QString& key, const QSizeF& fallback = {});
    QPointF decodePoint(const QString& key, const QPointF& fallback = {});
    QColor decodeColor(const QString& key, const QColor& fallback = {});
    QImage decodeImage(const QString& key, const QImage& fallback = {});

    // nullptr for a missing key, a null object, or an object that could not be recreated.
    ArchivablePtr decodeObject(const QString& key);
    template <class T> std::shared_ptr<T> decodeObjectOf(const QString& key)
    {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }

    // The objects of an array; elements that are not objects of the type are left out.
    std::vector<ArchivablePtr> decodeObjects(const QString& key);
    template <class T> std::vector<std::shared_ptr<T>> decodeObjectsOf(const QString& key)
    {
        std::vector<std::shared_ptr<T>> out;
        for (const ArchivablePtr& o : decodeObjects(key)) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) {
                out.push_back(std::move(t));
            }
        }
        return out;
    }

    // Any value as written by KeyedArchiver::encodeValue: integers come back as qint64,
    // reals as double, arrays as QVariantList, dictionaries as QVariantMap, objects as
    // ArchivablePtr (a null object as a null ArchivablePtr). Invalid when the key is missing.
    QVariant decodeValue(const QString& key);
    // The same, and whether the value is, or leads while it is read to, an object whose
    // keys are still being read: the current object or one that contains it. A property
    // that owns whatever object it is given cannot take such a value without closing an
    // ownership cycle.
    QVariant decodeValue(const QString& key, bool* refersBack);
    QVariantList decodeList(const QString& key);
    QVariantMap decodeMap(const QString& key);

    // The object stored under "root" by KeyedArchiver::archivedDataWithRootObject;
    // nullptr and *error set when the archive or any object in it could not be read.
    static ArchivablePtr unarchiveRootObject(const QByteArray& data, QString* error = nullptr);

private:
    KeyedUnarchiver();
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace fm
