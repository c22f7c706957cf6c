#pragma once
// The one pattern for state that one thread writes and others read: scalars are
// std::atomic; anything larger (strings, sizes, colours, images, shared objects) sits
// in a Guarded<T>, a value behind its own small mutex that is copied in and out whole,
// so no reader ever sees half of a write. See docs/threads.md.

#include <mutex>
#include <utility>

namespace fm {

template <class T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T v)
        : value_(std::move(v))
    { }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T v)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }

    // Runs f(T&) under the lock, for a read-modify-write that must not interleave.
    template <class F> auto update(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

private:
    mutable std::mutex mutex_; // guards value_
    T value_ {};
};

} // namespace fm
