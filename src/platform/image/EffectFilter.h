#pragma once
// EffectFilter: one configured filter of the registry, kept as a value: a name and its
// parameters, starting from the filter's defaults. It is the effect layer's counterpart
// of a filter object that is configured once, copied to each user, fed an input image
// and asked for its output image.
//
// Threads: a plain value; copies are independent (changing one leaves the others alone).
// Failure: withName() of an unknown name gives a null filter, whose outputImage() is
// null; so is the output of a filter whose parameters are of the wrong kind (logged).

#include "platform/image/EffectImage.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace fm {

class EffectFilter {
public:
    EffectFilter() = default;
    static EffectFilter withName(const QString& name);

    bool isNull() const { return name_.isEmpty(); }
    const QString& name() const { return name_; }

    void setValue(const QString& key, const QVariant& value);
    QVariant value(const QString& key) const { return values_.value(key); }
    const QVariantMap& values() const { return values_; }

    void setInputImage(const EffectImage& image);
    EffectImage inputImage() const;
    EffectImage outputImage() const;

private:
    QString name_;
    QVariantMap values_;
};

} // namespace fm

Q_DECLARE_METATYPE(fm::EffectFilter)
