#pragma once
// FilterRegistry: the effect layer's filters, looked up by name with named parameters
// ("CIColorControls" with "inputSaturation", ...), so that code written against named
// filters keeps its names and values.
//
// Each filter is one function from its arguments to an output image, registered under
// its name with its default parameters; "inputImage" is the image to filter. Built-in
// filters live in ColorFilters, SpatialFilters and CompositingFilters; another layer adds
// its own with add() (a later add() under the same name replaces the earlier one).
//
// Threads: shared() is made on first use (thread-safe). Lookups and add() may come from
// any thread; a mutex guards the table. Failure: apply() of an unknown name or with
// arguments of the wrong kind logs and returns a null image.

#include "platform/image/EffectImage.h"
#include "platform/image/FilterArgs.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

namespace fm {

class FilterRegistry {
public:
    using Function = std::function<EffectImage(const FilterArgs&)>;
    struct Filter {
        QVariantMap defaults;
        Function function;
    };

    static FilterRegistry& shared();

    void add(const QString& name, QVariantMap defaults, Function function);
    bool contains(const QString& name) const;
    std::optional<Filter> find(const QString& name) const;
    QStringList names() const;
    // The filter's defaults overlaid with `values`, then the filter run on them.
    EffectImage apply(const QString& name, const QVariantMap& values) const;

private:
    FilterRegistry();

    mutable std::mutex mutex_; // guards filters_
    QHash<QString, Filter> filters_;
};

} // namespace fm
