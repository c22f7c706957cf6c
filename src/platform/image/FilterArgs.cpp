/*
 * Reads typed values out of a filter's parameter map. Each getter looks up its key and tests the
 * stored type itself before converting, so only the listed kinds pass. A mismatch or an absent key
 * goes through fail(), which records a message in the mutable error_, and the getter returns a
 * fallback. A filter can therefore run to its end on fallbacks, and its caller checks error()
 * afterwards.
 */
#include "platform/image/FilterArgs.h"

#include <QVector2D>
#include <QVector4D>

#include <cmath>

namespace fm {

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

void FilterArgs::fail(const QString& key, const char* wanted) const
{
    // Later failures leave the first message in place.
    if (error_.isEmpty()) {
        error_ = QStringLiteral("parameter \"%1\" is not %2").arg(key, QString::fromLatin1(wanted));
    }
}

EffectImage FilterArgs::image(const QString& key) const
{
    const QVariant v = values_.value(key);
    return v.canConvert<EffectImage>() ? v.value<EffectImage>() : EffectImage();
}

double FilterArgs::number(const QString& key) const
{
    const QVariant v = values_.value(key);
    // NAN sends a wrong kind or missing key down the same path as a stored NaN or infinity.
    const double d = isNumber(v) ? v.toDouble() : NAN;
    if (!std::isfinite(d)) {
        fail(key, "a finite number");
        return 0;
    }
    return d;
}

QColor FilterArgs::color(const QString& key) const
{
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::QColor:
        return v.value<QColor>();
    case QMetaType::QVector3D: {
        const auto c = v.value<QVector3D>();
        // Three components leave alpha at its default of 1, fully opaque.
        return QColor::fromRgbF(c.x(), c.y(), c.z());
    }
    case QMetaType::QVector4D: {
        const auto c = v.value<QVector4D>();
        return QColor::fromRgbF(c.x(), c.y(), c.z(), c.w());
    }
    default:
        fail(key, "a colour");
        return Qt::black;
    }
}

QPointF FilterArgs::point(const QString& key) const
{
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::QPointF:
    case QMetaType::QPoint:
        return v.toPointF();
    case QMetaType::QVector2D:
        return v.value<QVector2D>().toPointF();
    default:
        fail(key, "a point");
        return {};
    }
}

QVector3D FilterArgs::vector3(const QString& key) const
{
    const QVariant v = values_.value(key);
    if (v.typeId() == QMetaType::QVector3D) {
        return v.value<QVector3D>();
    }
    fail(key, "a 3-vector");
    return {};
}

QRectF FilterArgs::rect(const QString& key) const
{
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::QRectF:
    case QMetaType::QRect:
        return v.toRectF();
    case QMetaType::QVector4D: {
        const auto r = v.value<QVector4D>();
        // z and w are a size, not the far corner: (10, 20, 30, 40) spans x 10 to 40 and y 20 to
        // 60.
        return QRectF(r.x(), r.y(), r.z(), r.w());
    }
    default:
        fail(key, "a rectangle");
        return {};
    }
}

QTransform FilterArgs::transform(const QString& key) const
{
    const QVariant v = values_.value(key);
    if (v.typeId() == QMetaType::QTransform) {
        return v.value<QTransform>();
    }
    fail(key, "a transform");
    // A default-constructed QTransform is the identity.
    return {};
}

} // namespace fm
