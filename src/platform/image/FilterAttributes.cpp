#include "platform/image/FilterAttributes.h"

#include "platform/image/FilterRegistry.h"

#include <QHash>

#include <mutex>

namespace fm {

namespace {

struct AttributeTable {
    std::mutex mutex; // guards byName
    QHash<QString, QVariantMap> byName;
};

AttributeTable& table()
{
    static AttributeTable t;
    return t;
}

} // namespace

QVariantMap makeFilterAttributes(const QString& displayName, const QStringList& categories)
{
    return {{kFilterDisplayNameKey, displayName}, {kFilterCategoriesKey, categories}};
}

void setFilterAttributes(const QString& name, const QVariantMap& attributes)
{
    AttributeTable& t = table();
    std::lock_guard lock(t.mutex);
    t.byName.insert(name, attributes);
}

QVariantMap filterAttributes(const QString& name)
{
    // The registry sets the attributes of the filters it registers when it is first made.
    FilterRegistry::shared();
    AttributeTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.byName.value(name);
}

} // namespace fm
