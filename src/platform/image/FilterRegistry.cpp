/*
 * Holds a mutex-guarded table of filters by name and runs them. The constructor fills it with the
 * built-in filters on the first shared() call. apply() takes a copy of an entry through find(),
 * merges the arguments, runs the function and then inspects the errors its getters recorded.
 */
#include "platform/image/FilterRegistry.h"

#include "platform/image/ColorFilters.h"
#include "platform/image/CompositingFilters.h"
#include "platform/image/NamedEffectFilters.h"
#include "platform/image/SpatialFilters.h"

#include <QDebug>

namespace fm {

FilterRegistry::FilterRegistry()
{
    // Registered from here rather than by static initialisers, which a static library
    // would drop when nothing else references their object file.
    registerColorFilters(*this);
    registerSpatialFilters(*this);
    registerCompositingFilters(*this);
    registerNamedEffectFilters(*this);
}

FilterRegistry& FilterRegistry::shared()
{
    static FilterRegistry registry;
    return registry;
}

void FilterRegistry::add(const QString& name, QVariantMap defaults, Function function)
{
    std::lock_guard lock(mutex_);
    filters_.insert(name, Filter {std::move(defaults), std::move(function)});
}

bool FilterRegistry::contains(const QString& name) const
{
    std::lock_guard lock(mutex_);
    return filters_.contains(name);
}

std::optional<FilterRegistry::Filter> FilterRegistry::find(const QString& name) const
{
    std::lock_guard lock(mutex_);
    const auto it = filters_.constFind(name);
    if (it == filters_.constEnd()) {
        return std::nullopt;
    }
    // Copied while the lock is held, so a later add() cannot change a filter already being
    // applied.
    return *it;
}

QStringList FilterRegistry::names() const
{
    std::lock_guard lock(mutex_);
    QStringList list = filters_.keys();
    // QHash has no stable key order.
    list.sort();
    return list;
}

EffectImage FilterRegistry::apply(const QString& name, const QVariantMap& values) const
{
    const std::optional<Filter> filter = find(name);
    if (!filter) {
        qWarning() << "effect layer: no filter named" << name;
        return {};
    }
    QVariantMap merged = filter->defaults;
    // Caller values win: defaults {a: 1, b: 2} with {b: 5} give {a: 1, b: 5}.
    merged.insert(values);
    const FilterArgs args(std::move(merged));
    // Runs with mutex_ released, so the function may itself use the registry.
    EffectImage out = filter->function(args);
    // Errors appear only as getters run, so this check must follow the call.
    if (!args.error().isEmpty()) {
        qWarning().noquote() << "effect layer: filter" << name << "refused:" << args.error();
        return {};
    }
    return out;
}

} // namespace fm
