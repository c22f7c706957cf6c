#pragma once
// In-process notifications: a name, the posting object and a userInfo map, delivered
// synchronously on the posting thread to every observer registered for that name
// (optionally only for one sender). Any thread may register, post or unregister.
//
// An observer keeps the ObserverToken that addObserver returns; destroying the token
// unregisters it, and waits for a delivery to it that is running on another thread, so
// a handler never runs on an object that is being destroyed. A handler may post, add
// or remove observers (itself included).

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fm {

struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    bool isActive() const { return entry_ != nullptr; }

private:
    friend class NotificationCenter;
    struct Entry;
    explicit ObserverToken(std::shared_ptr<Entry> e)
        : entry_(std::move(e))
    { }
    std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every poster of that name.
    [[nodiscard]] ObserverToken addObserver(const QString& name, const void* sender, Handler handler);
    void postNotification(const QString& name, const void* object, const QVariantMap& userInfo = {});

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    std::mutex mutex_; // guards entries_
    std::vector<std::weak_ptr<ObserverToken::Entry>> entries_;
};

} // namespace fm
