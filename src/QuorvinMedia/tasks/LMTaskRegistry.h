#pragma once
// LMTaskRegistry: the tasks a process lets others run by name, and nothing else. A task
// helper answers requests read from its socket only through this table, and
// LMTaskClassWrapper reaches a "class" only through it: a name that was not registered
// runs nothing and answers no value.
//
// Entries: tasks by name (helperTaskName), handlers by class name and selector name
// (className:selectorName:, LMTaskClassWrapper), classes with the library that holds
// them (loadFrameworkForClass), and an optional library loader (loadFrameworkPath),
// which a helper program installs only if it loads libraries at all.
//
// Threads: any thread; handlers run on the thread that asks, outside the registry's lock.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class LMTaskRegistry {
public:
    using Handler = std::function<QVariant(const QVariantList& arguments)>;
    using Loader = std::function<bool(const QString& libraryPath)>;

    static void registerTask(const QString& name, Handler handler);
    static void registerSelector(const QString& className, const QString& selector, Handler handler);
    static void registerClass(const QString& className, const QString& libraryPath = {});
    static void setLibraryLoader(Loader loader);
    // Removes every entry (tests).
    static void clear();

    // The task's value, or nullopt when no such task is registered.
    static std::optional<QVariant> runTask(const QString& name, const QVariantList& arguments = {});
    static std::optional<QVariant> runSelector(
        const QString& className, const QString& selector, const QVariantList& arguments = {});
    static bool hasClass(const QString& className);
    // The library registered with the class (empty when none or unknown).
    static QString libraryPathOfClass(const QString& className);
    // False when no loader is installed or it refuses.
    static bool loadLibrary(const QString& libraryPath);
};
