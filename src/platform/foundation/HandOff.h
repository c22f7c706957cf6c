#pragma once
// HandOff: a call handed to another thread through Qt (a queued call to an object of the
// GUI thread, a job of a QThreadPool). Qt orders the hand-off with locks of its own,
// inside its libraries, which ThreadSanitizer cannot see as they are not built for it:
// without this, every capture of such a call reads as a race in the checking build.
// The wrapper tells the checker of that order, at the call's own address: every copy
// releases once it is made, the thread running it acquires before it reads anything and
// releases afterwards, and the copy's destruction acquires, so a copy destroyed on the
// first thread (Qt drops the last reference on either) comes after the run. A memory
// access cannot carry this order: the acquiring thread's first read would itself meet
// the allocation's write unordered. In other builds it compiles to nothing.
//
// Threads: made on one thread, run and destroyed on another. Copies are made on the
// thread that holds the original.

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define FM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FM_THREAD_SANITIZER 1
#endif
#endif

#ifdef FM_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace fm {

template <class F> class HandOff {
public:
    explicit HandOff(F call)
        : call_(std::move(call))
    {
        publish();
    }
    HandOff(HandOff&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : call_(std::move(other.call_))
    {
        publish();
    }
    HandOff(const HandOff& other)
        : call_(other.call_)
    {
        publish();
    }
    HandOff& operator=(const HandOff&) = delete;
    HandOff& operator=(HandOff&&) = delete;
    ~HandOff() { take(); }

    void operator()()
    {
        take();
        call_();
        publish();
    }

private:
#ifdef FM_THREAD_SANITIZER
    void publish()
    {
        __tsan_release(this);
    }
    void take()
    {
        __tsan_acquire(this);
    }
#else
    void publish()
    { }
    void take()
    { }
#endif

    F call_;
};

template <class F> HandOff(F) -> HandOff<F>;

} // namespace fm
