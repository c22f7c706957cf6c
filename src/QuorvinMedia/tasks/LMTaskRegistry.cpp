/*
 * Keeps one process-wide table of handlers, classes and a library loader behind a single mutex.
 * Registration replaces entries under the lock. The running methods copy the function out under
 * the lock and call it after releasing it, so a slow handler does not hold up other threads and a
 * handler may itself use the registry.
 */
#include "QuorvinMedia/tasks/LMTaskRegistry.h"

#include <QHash>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex; // guards every table below
    QHash<QString, LMTaskRegistry::Handler> tasks;
    QHash<QString, LMTaskRegistry::Handler> selectors; // "class\nselector"
    // Class name to library path; the path is empty for a class registered without one.
    QHash<QString, QString> classes;
    LMTaskRegistry::Loader loader;
};

Registry& registry()
{
    // Built on first use, which C++ makes thread-safe, so static initializers in other source
    // files can register entries whatever their order.
    static Registry r;
    return r;
}

QString selectorKey(const QString& className, const QString& selector)
{
    // The separator keeps pairs apart that would otherwise join to the same text: "ab" with "c"
    // and "a" with "bc".
    return className + QLatin1Char('\n') + selector;
}

} // namespace

void LMTaskRegistry::registerTask(const QString& name, Handler handler)
{
    std::lock_guard lock(registry().mutex);
    registry().tasks.insert(name, std::move(handler));
}

void LMTaskRegistry::registerSelector(const QString& className, const QString& selector, Handler handler)
{
    std::lock_guard lock(registry().mutex);
    registry().selectors.insert(selectorKey(className, selector), std::move(handler));
    // A path set earlier by registerClass() must survive, so the class is added only when it is
    // absent.
    if (!registry().classes.contains(className)) {
        registry().classes.insert(className, QString());
    }
}

void LMTaskRegistry::registerClass(const QString& className, const QString& libraryPath)
{
    std::lock_guard lock(registry().mutex);
    registry().classes.insert(className, libraryPath);
}

void LMTaskRegistry::setLibraryLoader(Loader loader)
{
    std::lock_guard lock(registry().mutex);
    registry().loader = std::move(loader);
}

void LMTaskRegistry::clear()
{
    std::lock_guard lock(registry().mutex);
    registry().tasks.clear();
    registry().selectors.clear();
    registry().classes.clear();
    registry().loader = nullptr;
}

std::optional<QVariant> LMTaskRegistry::runTask(const QString& name, const QVariantList& arguments)
{
    Handler handler;
    {
        std::lock_guard lock(registry().mutex);
        handler = registry().tasks.value(name);
    }
    // An unknown name yields an empty function, and calling that would throw
    // std::bad_function_call. A handler registered empty counts as unregistered too.
    if (!handler) {
        return std::nullopt;
    }
    return handler(arguments);
}

std::optional<QVariant> LMTaskRegistry::runSelector(
    const QString& className, const QString& selector, const QVariantList& arguments)
{
    Handler handler;
    {
        std::lock_guard lock(registry().mutex);
        handler = registry().selectors.value(selectorKey(className, selector));
    }
    if (!handler) {
        return std::nullopt;
    }
    return handler(arguments);
}

bool LMTaskRegistry::hasClass(const QString& className)
{
    std::lock_guard lock(registry().mutex);
    return registry().classes.contains(className);
}

QString LMTaskRegistry::libraryPathOfClass(const QString& className)
{
    std::lock_guard lock(registry().mutex);
    return registry().classes.value(className);
}

bool LMTaskRegistry::loadLibrary(const QString& libraryPath)
{
    Loader loader;
    {
        std::lock_guard lock(registry().mutex);
        loader = registry().loader;
    }
    // Runs without the lock, so a library may register its own tasks while it is being loaded.
    return loader && loader(libraryPath);
}
