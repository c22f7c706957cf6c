#pragma once
// Key-value coding: reading and writing an object's properties by key name, as QVariant.
//
// KeyValueCoding is the interface (valueForKey / setValueForKey). KeyValueTable<Owner>
// lets a class declare each property once, as a key and a member (or a getter/setter
// pair), and answers both calls from that one table:
//
//     const fm::KeyValueTable<MediaData>& MediaData::keyValueTable()
//     {
//         static const fm::KeyValueTable<MediaData> table {
//             fm::kvField("strPath", &MediaData::strPath_),
//             fm::kvField("dDuration", &MediaData::dDuration_),
//             fm::kvAccessors("bEnabled", &MediaData::isEnabled, &MediaData::setEnabled),
//         };
//         return table;
//     }
//
// Member types: anything QVariant holds (bool, integers, double, QString, QByteArray,
// QDateTime, QRectF, QColor, QVariantList, QVariantMap, QStringList ...), enums (as
// their integer value), std::atomic<T> and fm::Guarded<T> of those (read and written
// whole, so a property shared with another thread stays safe), std::shared_ptr<T> of
// an Archivable T (as an ArchivablePtr), and std::vector / QList of such pointers (as a
// QVariantList of ArchivablePtr).
//
// Setting a value: an invalid QVariant or a null object resets the property to its
// empty value (like setting nil); a value that cannot be converted to the member's type
// leaves the property alone and the call returns false, as does an unknown key.
//
// Threads: the table is immutable after construction and may be shared by all threads;
// each access has the thread-safety of the member it touches.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace fm {

class KeyValueCoding {
public:
    virtual ~KeyValueCoding() = default;
    // Invalid QVariant for an unknown key.
    virtual QVariant valueForKey(const QString& key) const = 0;
    // False for an unknown key or a value of a type the property cannot take.
    virtual bool setValueForKey(const QString& key, const QVariant& value) = 0;
};

// True for an invalid QVariant and for a null ArchivablePtr: the "nil" of key-value coding.
inline bool isNilValue(const QVariant& v)
{
    if (!v.isValid()) {
        return true;
    }
    if (v.metaType() == QMetaType::fromType<ArchivablePtr>()) {
        return v.value<ArchivablePtr>() == nullptr;
    }
    return false;
}

// Conversion of one member type to and from QVariant.
template <class T, class = void> struct KeyValueTraits {
    static QVariant toVariant(const T& v)
    {
        if constexpr (std::is_enum_v<T>) {
            return QVariant::fromValue(static_cast<qint64>(v));
        } else {
            return QVariant::fromValue(v);
        }
    }
    static bool fromVariant(const QVariant& v, T& out)
    {
        if (isNilValue(v)) {
            out = T {};
            return true;
        }
        if constexpr (std::is_enum_v<T>) {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (ok) {
                out = static_cast<T>(n);
            }
            return ok;
        } else {
            if (v.metaType() == QMetaType::fromType<T>()) {
                out = v.value<T>();
                return true;
            }
            QVariant copy(v);
            if (!copy.convert(QMetaType::fromType<T>())) {
                return false;
            }
            out = copy.value<T>();
            return true;
        }
    }
};

template <class T>
struct KeyValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Archivable, T>>> {
    static QVariant toVariant(const std::shared_ptr<T>& v)
    {
        return QVariant::fromValue(ArchivablePtr(std::const_pointer_cast<std::remove_const_t<T>>(v)));
    }
    static bool fromVariant(const QVariant& v, std::shared_ptr<T>& out)
    {
        if (isNilValue(v)) {
            out.reset();
            return true;
        }
        if (v.metaType() != QMetaType::fromType<ArchivablePtr>()) {
            return false;
        }
        auto typed = std::dynamic_pointer_cast<T>(v.value<ArchivablePtr>());
        if (!typed) {
            return false;
        }
        out = std::move(typed);
        return true;
    }
};

// std::vector and QList of object pointers, as a QVariantList of ArchivablePtr.
template <class List> struct KeyValueObjectListTraits {
    using Ptr = typename List::value_type;
    static QVariant toVariant(const List& list)
    {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(list.size()));
        for (const Ptr& p : list) {
            out.push_back(KeyValueTraits<Ptr>::toVariant(p));
        }
        return out;
    }
    static bool fromVariant(const QVariant& v, List& out)
    {
        if (isNilValue(v)) {
            out = List {};
            return true;
        }
        if (v.metaType() != QMetaType::fromType<QVariantList>()) {
            return false;
        }
        List result;
        for (const QVariant& e : v.toList()) {
            Ptr p;
            if (!KeyValueTraits<Ptr>::fromVariant(e, p)) {
                return false;
            }
            result.push_back(std::move(p));
        }
        out = std::move(result);
        return true;
    }
};

template <class T>
struct KeyValueTraits<std::vector<std::shared_ptr<T>>, std::enable_if_t<std::is_base_of_v<Archivable, T>>>
    : KeyValueObjectListTraits<std::vector<std::shared_ptr<T>>> { };
template <class T>
struct KeyValueTraits<QList<std::shared_ptr<T>>, std::enable_if_t<std::is_base_of_v<Archivable, T>>>
    : KeyValueObjectListTraits<QList<std::shared_ptr<T>>> { };

template <class T> struct KeyValueTraits<std::atomic<T>> {
    static QVariant toVariant(const std::atomic<T>& v) { return KeyValueTraits<T>::toVariant(v.load()); }
    static bool fromVariant(const QVariant& v, std::atomic<T>& out)
    {
        T value {};
        if (!KeyValueTraits<T>::fromVariant(v, value)) {
            return false;
        }
        out.store(value);
        return true;
    }
};

template <class T> struct KeyValueTraits<Guarded<T>> {
    static QVariant toVariant(const Guarded<T>& v) { return KeyValueTraits<T>::toVariant(v.get()); }
    static bool fromVariant(const QVariant& v, Guarded<T>& out)
    {
        T value {};
        if (!KeyValueTraits<T>::fromVariant(v, value)) {
            return false;
        }
        out.set(std::move(value));
        return true;
    }
};

// One property: its key and how to read and write it on an Owner.
template <class Owner> struct KeyValueEntry {
    QString key;
    std::function<QVariant(const Owner&)> get;
    std::function<bool(Owner&, const QVariant&)> set;
};

// A property held in a data member.
template <class Owner, class M> KeyValueEntry<Owner> kvField(const QString& key, M Owner::*member)
{
    return {key, [member](const Owner& o) { return KeyValueTraits<M>::toVariant(o.*member); },
        [member](Owner& o, const QVariant& v) { return KeyValueTraits<M>::fromVariant(v, o.*member); }};
}

// A property behind a getter and a setter (the setter takes the value or a const reference).
template <class Owner, class R, class A>
KeyValueEntry<Owner> kvAccessors(const QString& key, R (Owner::*getter)() const, void (Owner::*setter)(A))
{
    using Value = std::remove_cv_t<std::remove_reference_t<A>>;
    return {key, [getter](const Owner& o) { return KeyValueTraits<Value>::toVariant((o.*getter)()); },
        [setter](Owner& o, const QVariant& v) {
            Value value {};
            if (!KeyValueTraits<Value>::fromVariant(v, value)) {
                return false;
            }
            (o.*setter)(std::move(value));
            return true;
        }};
}

template <class Owner> class KeyValueTable {
public:
    KeyValueTable(std::initializer_list<KeyValueEntry<Owner>> entries)
        : entries_(entries)
    {
        for (const auto& e : entries_) {
            keys_.push_back(e.key);
        }
    }

    // In declaration order.
    const QStringList& keys() const { return keys_; }
    bool contains(const QString& key) const { return find(key) != nullptr; }

    QVariant get(const Owner& owner, const QString& key) const
    {
        const KeyValueEntry<Owner>* e = find(key);
        return e ? e->get(owner) : QVariant();
    }

    bool set(Owner& owner, const QString& key, const QVariant& value) const
    {
        const KeyValueEntry<Owner>* e = find(key);
        return e ? e->set(owner, value) : false;
    }

private:
    // Tables are short (a dozen keys): a linear search beats a hash here.
    const KeyValueEntry<Owner>* find(const QString& key) const
    {
        for (const auto& e : entries_) {
            if (e.key == key) {
                return &e;
            }
        }
        return nullptr;
    }

    std::vector<KeyValueEntry<Owner>> entries_;
    QStringList keys_;
};

} // namespace fm
