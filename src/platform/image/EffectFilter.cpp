/*
 * Keeps a registry filter's name with a parameter map seeded from its defaults, and hands both to
 * the registry when the output is asked for.
 */
#include "platform/image/EffectFilter.h"

#include "platform/image/FilterRegistry.h"

namespace fm {

namespace {
const QString kInputImage = QStringLiteral("inputImage");
}

EffectFilter EffectFilter::withName(const QString& name)
{
    const auto filter = FilterRegistry::shared().find(name);
    if (!filter) {
        return {};
    }
    EffectFilter f;
    f.name_ = name;
    // Later setValue() calls overwrite entries in this map, not the registry's defaults.
    f.values_ = filter->defaults;
    return f;
}

void EffectFilter::setValue(const QString& key, const QVariant& value)
{
    if (!isNull()) {
        values_.insert(key, value);
    }
}

void EffectFilter::setInputImage(const EffectImage& image)
{
    setValue(kInputImage, QVariant::fromValue(image));
}

EffectImage EffectFilter::inputImage() const
{
    // An unset input yields an invalid QVariant, which converts to a null image.
    return values_.value(kInputImage).value<EffectImage>();
}

EffectImage EffectFilter::outputImage() const
{
    if (isNull()) {
        return {};
    }
    return FilterRegistry::shared().apply(name_, values_);
}

} // namespace fm
