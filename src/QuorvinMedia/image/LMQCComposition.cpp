/*
 * Pairs a file path with the composition parsed from it on demand; changing the path, directly or
 * through unarchiving, empties the cache for the next getComposition() to fill.
 */
#include "QuorvinMedia/image/LMQCComposition.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDebug>

LMQCComposition::LMQCComposition(const QString& path)
    : path_(path)
{ }

std::shared_ptr<LMQCComposition> LMQCComposition::compositionWithPath(const QString& path)
{
    return std::make_shared<LMQCComposition>(path);
}

void LMQCComposition::setPath(const QString& path)
{
    // Held across both steps, so a load of the old path cannot finish between them and stay cached
    // under the new one.
    std::lock_guard lock(loadMutex_);
    path_.set(path);
    composition_.reset();
}

std::shared_ptr<const fm::Composition> LMQCComposition::getComposition() const
{
    std::lock_guard lock(loadMutex_);
    if (!composition_) {
        QString error;
        composition_ = fm::Composition::load(path(), &error);
        // A failure caches nothing, so each later call tries the file again.
        if (!composition_) {
            qWarning().noquote() << "composition:" << error;
        }
    }
    return composition_;
}

std::shared_ptr<LMQCComposition> LMQCComposition::copy() const
{
    return std::make_shared<LMQCComposition>(path());
}

void LMQCComposition::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeString(QStringLiteral("path"), path());
}

void LMQCComposition::initWithCoder(fm::KeyedUnarchiver& coder)
{
    setPath(coder.decodeString(QStringLiteral("path")));
}
