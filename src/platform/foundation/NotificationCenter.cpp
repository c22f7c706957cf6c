/*
 * Keeps a list of weak references to observer entries, while each token owns its entry. Posting
 * picks the matching entries as strong references under the list's lock, lets that lock go, then
 * calls each handler under the entry's own lock. Handlers can therefore post or register without
 * blocking on the list. Dropping a token clears the entry's alive flag under that same entry lock,
 * and the list's dead slot stays until the next registration sweeps it out.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace fm {

struct ObserverToken::Entry {
    QString name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;
    // Held while the handler runs; recursive so that a handler may drop its own token.
    std::recursive_mutex running; // guards alive and the call of handler
    bool alive = true;
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : entry_(std::move(other.entry_))
{ }

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Moving a token onto itself must keep the registration, which reset() would end.
    if (this != &other) {
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void ObserverToken::reset()
{
    if (!entry_) {
        return;
    }
    {
        std::lock_guard lock(entry_->running);
        entry_->alive = false;
    }
    entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler)
{
    auto entry = std::make_shared<ObserverToken::Entry>();
    entry->name = name;
    entry->sender = sender;
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Drop the slots of observers that have gone, so the list does not grow forever.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const auto& w) { return w.expired(); }),
        entries_.end());
    entries_.push_back(entry);
    return ObserverToken(entry);
}

void NotificationCenter::postNotification(
    const QString& name, const void* object, const QVariantMap& userInfo)
{
    std::vector<std::shared_ptr<ObserverToken::Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : entries_) {
            auto e = weak.lock();
            // An entry without a sender matches whatever object is posted, null included.
            if (e && e->name == name && (!e->sender || e->sender == object)) {
                targets.push_back(std::move(e));
            }
        }
    }
    const Notification note {name, object, userInfo};
    for (const auto& e : targets) {
        std::lock_guard lock(e->running);
        // The token may have been dropped after the entry was picked, even by an earlier handler
        // of this same post.
        if (e->alive) {
            e->handler(note);
        }
    }
}

} // namespace fm
