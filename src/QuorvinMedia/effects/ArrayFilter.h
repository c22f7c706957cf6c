#pragma once
// ArrayFilter: a filter that runs a list of configured filters one after the other,
// registered with the effect layer under the name "ArrayFilter" (display name "Array
// Filter"; categories colour adjustment, video, still image, interlaced, non-square
// pixels). A named effect that needs several filters in a row is one ArrayFilter.
//
// The filter itself is an fm::EffectFilter named "ArrayFilter" whose parameter
// "filters" holds the inner filters (a QVariantList of fm::EffectFilter). Filters are
// values, so a copy of an ArrayFilter holds copies of its inner filters: feeding one copy
// an image never touches another.
//
// Output: the input image run through every inner filter in order (each one's output is
// the next one's input); with no inner filters, the input itself. A null inner filter is
// skipped; an inner filter that fails makes the whole output null, as its own would be.
//
// Threads: initialize() may be called from any thread, any number of times; the filters
// are plain values. Failure: see above; a "filters" value that is not a list of filters
// counts as an empty list.

#include "platform/image/EffectFilter.h"
#include "platform/image/FilterArgs.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class ArrayFilter {
public:
    static const QString kFilterName; // "ArrayFilter"
    static const QString kFiltersKey; // "filters"

    // Registers the filter and its attributes with the effect layer, once per process.
    static void initialize();
    static QVariantMap classAttributes();

    // A new, empty ArrayFilter, whatever the name (the registration's constructor).
    static fm::EffectFilter filterWithName(const QString& name = kFilterName);
    // A new ArrayFilter running these filters.
    static fm::EffectFilter withFilters(const QList<fm::EffectFilter>& filters);

    static QList<fm::EffectFilter> filters(const fm::EffectFilter& filter);
    static void setFilters(fm::EffectFilter& filter, const QList<fm::EffectFilter>& filters);

    // The registered function: "inputImage" through "filters".
    static fm::EffectImage outputImage(const fm::FilterArgs& args);
};
