#include "QuorvinMedia/effects/ArrayFilter.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

#include <QVariantList>

#include <mutex>

const QString ArrayFilter::kFilterName = QStringLiteral("ArrayFilter");
const QString ArrayFilter::kFiltersKey = QStringLiteral("filters");

namespace {

QList<fm::EffectFilter> filtersOf(const QVariant& value)
{
    QList<fm::EffectFilter> out;
    for (const QVariant& v : value.toList()) {
        if (v.canConvert<fm::EffectFilter>()) {
            const auto f = v.value<fm::EffectFilter>();
            if (!f.isNull()) {
                out.push_back(f);
            }
        }
    }
    return out;
}

} // namespace

void ArrayFilter::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fm::FilterRegistry::shared().add(
            kFilterName, {{kFiltersKey, QVariantList()}}, &ArrayFilter::outputImage);
        fm::setFilterAttributes(kFilterName, classAttributes());
    });
}

QVariantMap ArrayFilter::classAttributes()
{
    return fm::makeFilterAttributes(QStringLiteral("Array Filter"),
        {fm::kCategoryColorAdjustment, fm::kCategoryVideo, fm::kCategoryStillImage, fm::kCategoryInterlaced,
            fm::kCategoryNonSquarePixels});
}

fm::EffectFilter ArrayFilter::filterWithName(const QString&)
{
    initialize();
    return fm::EffectFilter::withName(kFilterName);
}

fm::EffectFilter ArrayFilter::withFilters(const QList<fm::EffectFilter>& filters)
{
    fm::EffectFilter f = filterWithName();
    setFilters(f, filters);
    return f;
}

QList<fm::EffectFilter> ArrayFilter::filters(const fm::EffectFilter& filter)
{
    return filtersOf(filter.value(kFiltersKey));
}

void ArrayFilter::setFilters(fm::EffectFilter& filter, const QList<fm::EffectFilter>& filters)
{
    QVariantList list;
    for (const fm::EffectFilter& f : filters) {
        if (!f.isNull()) {
            list.push_back(QVariant::fromValue(f));
        }
    }
    filter.setValue(kFiltersKey, list);
}

fm::EffectImage ArrayFilter::outputImage(const fm::FilterArgs& args)
{
    fm::EffectImage current = args.image(QStringLiteral("inputImage"));
    for (fm::EffectFilter f : filtersOf(args.values().value(kFiltersKey))) {
        f.setInputImage(current);
        current = f.outputImage();
    }
    return current;
}
