#include "platform/foundation/Archivable.h"

#include <QHash>

#include <mutex>

namespace fm {

namespace {

struct Registry {
    std::mutex mutex; // guards factories
    QHash<QString, ArchiveRegistry::Factory> factories;
};

// A function-local static: classes register from static initialisers of other
// translation units, in an order nobody controls.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

bool ArchiveRegistry::registerFactory(const QString& className, Factory factory)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories.insert(className, std::move(factory));
    return true;
}

bool ArchiveRegistry::isRegistered(const QString& className)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.contains(className);
}

ArchivablePtr ArchiveRegistry::create(const QString& className)
{
    Factory factory;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        factory = r.factories.value(className);
    }
    // Called outside the lock: a constructor may itself look up the registry.
    if (!factory) {
        return nullptr;
    }
    try {
        return factory();
    } catch (const std::exception&) {
        return nullptr;
    }
}

QStringList ArchiveRegistry::registeredClassNames()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    QStringList names = r.factories.keys();
    names.sort();
    return names;
}

} // namespace fm
