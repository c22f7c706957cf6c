#pragma once
// CodingBase: an object archived, copied and saved key by key.
//
// A subclass lists its keys (allCoderKeys) and answers key-value coding for them; the
// base archives each key under its own name, copies each key to a fresh object, and
// writes or reads a file whose archive holds the keys at top level with no root object.
// The easiest subclass declares its properties once in a table:
//
//     class MediaData : public CodingBaseWith<MediaData> {
//         FM_ARCHIVABLE_CLASS(MediaData)
//     public:
//         static const fm::KeyValueTable<MediaData>& keyValueTable();
//         QString strPath_;
//         double dDuration_ = 1.0; // a key missing from an archive keeps this default
//     };
//     FM_REGISTER_ARCHIVABLE(MediaData)
//
// Decoding runs on an object made by the class's default constructor, so a key missing
// from an archive keeps the value the constructor set.
//
// Threads: the methods run on the caller's thread; the file methods block until the
// file is written or read. An object must not be changed by another thread meanwhile.
//
// Ownership: copy() returns a new object owned by the caller; the values are shared with
// the original (a shallow copy: nested objects are the same objects).
//
// Failures: writeToFile returns false (and logs the operation, the path and the reason)
// when a value cannot be archived, the folder cannot be made or the file cannot be
// written; the file on disk is then untouched. loadWithContentsOfFile returns false and
// logs when the file cannot be read or is not a readable archive; the keys decoded before
// a fault keep their new values. No exception leaves either method.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/KeyValueTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace fm {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace fm

class CodingBase : public fm::Archivable, public fm::KeyValueCoding {
    FM_ARCHIVABLE_CLASS(CodingBase)

public:
    CodingBase() = default;
    ~CodingBase() override;

    // The keys to archive and copy, in order; empty in the base.
    virtual QStringList allCoderKeys() const;

    // The base has no properties: an invalid value, and false.
    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

    // Encodes valueForKey(key) under key.
    void encoder(fm::KeyedArchiver& coder, const QString& key) const;
    // Sets the archived value for key when the archive has one; otherwise the property
    // keeps its value.
    void decoder(fm::KeyedUnarchiver& coder, const QString& key);
    // decoder() for a property that owns whatever object it is given: a value that is, or
    // leads back to, this object or one that contains it (only a damaged archive has
    // one) would close an ownership cycle that is never released; it is refused with a
    // log line and the property keeps its value.
    void ownedValueDecoder(fm::KeyedUnarchiver& coder, const QString& key);
    // Sets this object's value for key on target.
    void copyTo(CodingBase& target, const QString& key) const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    // A new object of the same class with every key copied; nullptr when the class
    // cannot make a new instance.
    std::shared_ptr<CodingBase> copy() const;

    // The write is always atomic (a temporary file renamed over the path), whatever
    // `atomically` says: a half-written archive is never better than the old one.
    bool writeToFile(const QString& path, bool atomically) const;
    bool loadWithContentsOfFile(const QString& path);

protected:
    // True for a key whose property owns objects of any class (an untyped object, or a
    // dictionary that may hold objects): initWithCoder reads it with ownedValueDecoder.
    virtual bool ownsAnyObjectForKey(const QString& key) const;

    // A fresh object of this object's class; the base asks the archive registry by
    // archiveClassName(), CodingBaseWith makes the Derived class directly.
    virtual std::shared_ptr<CodingBase> newInstance() const;
};

FM_REGISTER_ARCHIVABLE(CodingBase)

// A CodingBase whose keys and key-value coding come from Derived::keyValueTable()
// (a static function returning a const fm::KeyValueTable<Derived>&). Base is CodingBase
// or a class derived from it that lists no keys of its own.
template <class Derived, class Base = CodingBase> class CodingBaseWith : public Base {
public:
    QStringList allCoderKeys() const override { return Derived::keyValueTable().keys(); }

    QVariant valueForKey(const QString& key) const override
    {
        return Derived::keyValueTable().get(static_cast<const Derived&>(*this), key);
    }

    bool setValueForKey(const QString& key, const QVariant& value) override
    {
        return Derived::keyValueTable().set(static_cast<Derived&>(*this), key, value);
    }

protected:
    std::shared_ptr<CodingBase> newInstance() const override { return std::make_shared<Derived>(); }
};
