#pragma once
// FilterArgs: the named parameters handed to a filter, read with the kind each filter
// expects. Parameters follow Core Image's vocabulary: numbers, colours (QColor, or a
// QVector3D/QVector4D of 0..1 components), points (QPointF or QVector2D), vectors
// (QVector3D), rectangles (QRectF or QVector4D x, y, width, height), transforms
// (QTransform) and images (EffectImage).
//
// A value of the wrong kind or a missing one does not throw: the getter returns the
// fallback and remembers the problem, and the registry turns a filter whose arguments
// failed into a null image with a log line naming the key.
//
// Threads: one filter application owns its FilterArgs; not shared.

#include "platform/image/EffectImage.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariantMap>
#include <QVector3D>

namespace fm {

class FilterArgs {
public:
    explicit FilterArgs(QVariantMap values)
        : values_(std::move(values))
    { }

    const QVariantMap& values() const { return values_; }
    bool contains(const QString& key) const { return values_.contains(key); }

    // A null image, not an error, when the key is absent or holds no image.
    EffectImage image(const QString& key) const;
    double number(const QString& key) const;
    QColor color(const QString& key) const;
    QPointF point(const QString& key) const;
    QVector3D vector3(const QString& key) const;
    QRectF rect(const QString& key) const;
    QTransform transform(const QString& key) const;

    // Empty while every getter found what it wanted; otherwise the first problem.
    const QString& error() const { return error_; }

private:
    void fail(const QString& key, const char* wanted) const;

    QVariantMap values_;
    mutable QString error_;
};

} // namespace fm
