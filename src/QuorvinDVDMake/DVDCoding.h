#pragma once
// Key-value coding of the DVD model classes, with strict types: archives are files from
// disk, so a value of the wrong kind (a string where a number belongs, a page where a
// resource belongs) is refused and the property keeps its value, as for a missing key.
// CodingBase logs the refusal.
//
// Each class (a CodingBaseWith) declares its keys once, in archive order, as getter/setter
// pairs:
//
//     static const fm::KeyValueTable<DVDLibraryButtonResource> table {
//         dvd::coding::key("type", &DVDLibraryButtonResource::type, &DVDLibraryButtonResource::setType),
//         dvd::coding::key("path", &DVDLibraryButtonResource::path, &DVDLibraryButtonResource::setPath),
//     };
//
// Objects may be held through an interface (a title, a text source): they cross to and
// from the archive's fm::Archivable by a dynamic cast; one that is not archivable is
// written as nil.
//
// Reentrant: pure functions of their arguments.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/KeyValueTable.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace dvd::coding {

inline bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

inline QVariant toVariant(int64_t v)
{
    return QVariant::fromValue<qint64>(v);
}
inline QVariant toVariant(double v)
{
    return QVariant(v);
}
inline QVariant toVariant(bool v)
{
    return QVariant(v);
}
inline QVariant toVariant(const QString& v)
{
    return v.isNull() ? QVariant() : QVariant(v);
}
inline QVariant toVariant(const QVariantMap& v)
{
    return QVariant(v);
}
inline QVariant toVariant(const QImage& v)
{
    return v.isNull() ? QVariant() : QVariant(v);
}
template <class T> QVariant toVariant(const std::shared_ptr<T>& v)
{
    return QVariant::fromValue(std::dynamic_pointer_cast<fm::Archivable>(v));
}
template <class T> QVariant toVariant(const std::vector<std::shared_ptr<T>>& list)
{
    QVariantList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& p : list) {
        out.push_back(toVariant(p));
    }
    return out;
}

inline bool fromVariant(const QVariant& v, int64_t& out)
{
    if (!isNumber(v)) {
        return false;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) {
        return false;
    }
    out = v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float
        ? static_cast<int64_t>(d)
        : v.toLongLong();
    return true;
}
inline bool fromVariant(const QVariant& v, double& out)
{
    if (!isNumber(v) || !std::isfinite(v.toDouble())) {
        return false;
    }
    out = v.toDouble();
    return true;
}
inline bool fromVariant(const QVariant& v, bool& out)
{
    if (!isNumber(v)) {
        return false;
    }
    out = v.toDouble() != 0;
    return true;
}
inline bool fromVariant(const QVariant& v, QString& out)
{
    if (fm::isNilValue(v)) {
        out = QString();
        return true;
    }
    if (v.metaType().id() != QMetaType::QString) {
        return false;
    }
    out = v.toString();
    return true;
}
inline bool fromVariant(const QVariant& v, QVariantMap& out)
{
    if (fm::isNilValue(v)) {
        out = QVariantMap();
        return true;
    }
    if (v.metaType().id() != QMetaType::QVariantMap) {
        return false;
    }
    out = v.toMap();
    return true;
}
inline bool fromVariant(const QVariant& v, QImage& out)
{
    if (fm::isNilValue(v)) {
        out = QImage();
        return true;
    }
    if (v.metaType().id() != QMetaType::QImage) {
        return false;
    }
    out = v.value<QImage>();
    return true;
}
template <class T> bool fromVariant(const QVariant& v, std::shared_ptr<T>& out)
{
    if (fm::isNilValue(v)) {
        out.reset();
        return true;
    }
    if (v.metaType() != QMetaType::fromType<fm::ArchivablePtr>()) {
        return false;
    }
    auto typed = std::dynamic_pointer_cast<T>(v.value<fm::ArchivablePtr>());
    if (!typed) {
        return false;
    }
    out = std::move(typed);
    return true;
}
// A list never holds nil: nil elements are left out; an element of another kind refuses
// the whole list.
template <class T> bool fromVariant(const QVariant& v, std::vector<std::shared_ptr<T>>& out)
{
    if (fm::isNilValue(v)) {
        out.clear();
        return true;
    }
    if (v.metaType().id() != QMetaType::QVariantList) {
        return false;
    }
    std::vector<std::shared_ptr<T>> result;
    for (const QVariant& e : v.toList()) {
        std::shared_ptr<T> p;
        if (!fromVariant(e, p)) {
            return false;
        }
        if (p) {
            result.push_back(std::move(p));
        }
    }
    out = std::move(result);
    return true;
}

// One key through a getter and a setter of the owner.
template <class Owner, class R, class A>
fm::KeyValueEntry<Owner> key(const char* name, R (Owner::*getter)() const, void (Owner::*setter)(A))
{
    using Value = std::remove_cv_t<std::remove_reference_t<A>>;
    return {QString::fromLatin1(name), [getter](const Owner& o) { return toVariant(Value((o.*getter)())); },
        [setter](Owner& o, const QVariant& v) {
            Value value {};
            if (!fromVariant(v, value)) {
                return false;
            }
            (o.*setter)(std::move(value));
            return true;
        }};
}

} // namespace dvd::coding
