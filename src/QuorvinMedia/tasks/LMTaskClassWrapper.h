#pragma once
// LMTaskClassWrapper: messages for a class known only by its name, delivered through
// LMTaskRegistry: invoke() runs the handler registered for the class and the selector.
// A class or selector that was not registered runs nothing.
//
// Threads: the name is a Guarded value; any thread. Failure: nullopt, logged.

#include "platform/foundation/Guarded.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

class LMTaskClassWrapper {
public:
    LMTaskClassWrapper() = default;
    explicit LMTaskClassWrapper(const QString& className) { updateClassName(className); }

    void updateClassName(const QString& className) { name_.set(className); }
    QString name() const { return name_.get(); }
    // Whether the class is registered in this process.
    bool getRealClass() const;
    std::optional<QVariant> invoke(const QString& selector, const QVariantList& arguments = {}) const;

private:
    fm::Guarded<QString> name_;
};
