#include "platform/image/FilterAttributes.h"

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
    AttributeTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.byName.value(name);
}

} // namespace fm
