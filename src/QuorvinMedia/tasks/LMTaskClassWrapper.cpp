/*
 * Answers questions about a class name from LMTaskRegistry; invoke() takes one copy of the name,
 * so a concurrent rename cannot mix two classes in one call.
 */
#include "QuorvinMedia/tasks/LMTaskClassWrapper.h"

#include "QuorvinMedia/tasks/LMTaskRegistry.h"

#include <QDebug>

bool LMTaskClassWrapper::getRealClass() const
{
    return LMTaskRegistry::hasClass(name());
}

std::optional<QVariant> LMTaskClassWrapper::invoke(
    const QString& selector, const QVariantList& arguments) const
{
    const QString className = name();
    std::optional<QVariant> value = LMTaskRegistry::runSelector(className, selector, arguments);
    if (!value) {
        qWarning().noquote() << "no registered" << className << selector;
    }
    return value;
}
