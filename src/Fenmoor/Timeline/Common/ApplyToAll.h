#pragma once
// Apply-to-all through the notification centre: the edited object posts a notification
// with itself as the object, and every other live object of exactly the same class
// (not a subclass, not another class, not the poster) copies the named values.
//
// The notification's object is an untyped pointer, so the poster also puts its exact
// class into the userInfo; a receiver looks at the object only when that class is its
// own, which makes posting a name with any other object (or none) harmless.
//
// Threads: delivery is synchronous on the posting thread (the GUI thread for every
// apply-to-all); all copies are made before post() returns. The token that observe()
// returns is held as the receiver's last member, so it unregisters (and waits for a
// delivery running elsewhere) before the rest of the receiver goes.

#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <QVariantMap>

#include <typeinfo>
#include <utility>

namespace apply_to_all {

inline const QString kSenderClassKey = QStringLiteral("ApplyToAllSenderClass");

template <class Self> QString exactClassOf(const Self& self)
{
    return QString::fromLatin1(typeid(self).name());
}

template <class Self> void post(const QString& name, const Self& self)
{
    fm::NotificationCenter::defaultCenter().postNotification(
        name, static_cast<const void*>(&self), {{kSenderClassKey, exactClassOf(self)}});
}

// copy(receiver, sender) runs for every post of `name` by another object of the
// receiver's exact class.
template <class Self, class Copy>
[[nodiscard]] fm::ObserverToken observe(const QString& name, Self& receiver, Copy copy)
{
    return fm::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [&receiver, copy = std::move(copy)](const fm::Notification& n) {
            if (n.object == nullptr || n.object == static_cast<const void*>(&receiver)) {
                return;
            }
            if (n.userInfo.value(kSenderClassKey).toString() != exactClassOf(receiver)) {
                return;
            }
            copy(receiver, *static_cast<const Self*>(n.object));
        });
}

} // namespace apply_to_all
