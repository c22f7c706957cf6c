/*
 * Errors pile up in recording order, and a coder counts as failed once the list is non-empty;
 * userInfo() and context() return references, so callers edit the coder's own data.
 */
#include "platform/foundation/ArchiveCoder.h"

namespace fm {

ArchiveCoder::~ArchiveCoder() = default;

void ArchiveCoder::recordError(const QString& message)
{
    errors_ << message;
}

bool ArchiveCoder::hasError() const
{
    return !errors_.isEmpty();
}

QStringList ArchiveCoder::errors() const
{
    return errors_;
}

QString ArchiveCoder::errorString() const
{
    return errors_.join(QLatin1Char('\n'));
}

QVariantMap& ArchiveCoder::userInfo()
{
    return userInfo_;
}

std::any& ArchiveCoder::context()
{
    return context_;
}

} // namespace fm
