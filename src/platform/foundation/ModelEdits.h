#pragma once
// ModelEdits: the one road by which a change of the project's model is heard. The fields
// of the model that a person edits (a clip's filter, mask, motion, crop, transition, text,
// template, a block's theme, border and background, a text clip's place, a sound clip's
// trims, fades and volume) are ModelValue (numbers, flags) and ModelGuarded (names,
// colours, states) rather than plain std::atomic and fm::Guarded. Every write to them,
// whoever makes it (a panel, an editor, apply-to-all, the item's own methods), goes
// through their store/set, which leaves a field that already holds the value untouched
// and tells ModelEdits of a value that changed. So a project is edited exactly when its
// model changed: an editor opened and closed without a change writes nothing and is
// heard by nobody.
//
// Who hears: a Watch, for as long as it lives, hears the changes made on the thread that
// made it (the main window's, on the GUI thread). Changes made on other threads (items
// being built by an import or read from a project on a worker) are not heard: those items
// reach the project through their track, which reports its own change. A Quiet scope
// keeps a thread's changes unheard while it lives: the program's own passes that derive
// values from others (clip times taken again from their places on the timeline) are no
// edit of the person's.
//
// Threads: any thread may write the fields (the field types are as thread-safe as
// std::atomic and fm::Guarded, see docs/threads.md); watches and quiet scopes are per
// thread, so a Watch's callback runs only on its own thread and is never called on a
// thread that did not make it. Ownership: a Watch owns its callback; it must end on the
// thread that made it.

#include "platform/foundation/Guarded.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

namespace fm {

class ModelEdits {
public:
    // A value of the model changed on this thread.
    static void changed();

    class Watch {
    public:
        explicit Watch(std::function<void()> heard);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        friend class ModelEdits;
        std::function<void()> heard_;
    };

    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    // Whether two values of a field are the same value: equal, or for floating point equal
    // but for the last few bits (a value taken through an editor's geometry and back comes
    // back a rounding away), or both not a number. A value that is the same is not written.
    // A plain value made of numbers says the same of its parts with a function
    // sameModelValue(a, b) beside it (found by argument-dependent lookup).
    template <class T> static bool same(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(a) || std::isnan(b)) {
                return std::isnan(a) && std::isnan(b);
            }
            if (a == b || std::isinf(a) || std::isinf(b)) {
                return a == b;
            }
            const T scale = std::max({T(1), std::abs(a), std::abs(b)});
            return std::abs(a - b) <= kRoundingSteps * std::numeric_limits<T>::epsilon() * scale;
        } else if constexpr (requires { sameModelValue(a, b); }) {
            return sameModelValue(a, b);
        } else {
            return a == b;
        }
    }

    // How many steps of the last bit apart two floating-point values may be and still be
    // the same value.
    static constexpr int kRoundingSteps = 16;
};

// A number or flag of the model: std::atomic's load/store and assignment, with a store
// that changes the value told to ModelEdits.
template <class T> class ModelValue {
    static_assert(std::is_arithmetic_v<T>, "ModelValue holds numbers and flags");

public:
    constexpr ModelValue() noexcept = default;
    constexpr ModelValue(T v) noexcept
        : value_(v)
    { }
    ModelValue(const ModelValue&) = delete;
    ModelValue& operator=(const ModelValue&) = delete;

    T load() const noexcept { return value_.load(); }
    operator T() const noexcept { return load(); }

    // One writer at a time (the GUI thread edits; a worker fills only items not yet shown).
    void store(T v)
    {
        if (ModelEdits::same(value_.load(), v)) {
            return;
        }
        value_.store(v);
        ModelEdits::changed();
    }
    ModelValue& operator=(T v)
    {
        store(v);
        return *this;
    }

private:
    std::atomic<T> value_ {};
};

// A larger value of the model (a name, a colour, a pan-and-zoom state): fm::Guarded's
// get/set, with a set that changes the value told to ModelEdits (after its lock is let go).
template <class T> class ModelGuarded {
public:
    ModelGuarded() = default;
    explicit ModelGuarded(T v)
        : value_(std::move(v))
    { }
    ModelGuarded(const ModelGuarded&) = delete;
    ModelGuarded& operator=(const ModelGuarded&) = delete;

    T get() const { return value_.get(); }

    void set(T v)
    {
        const bool changed = value_.update([&v](T& held) {
            if (ModelEdits::same(held, v)) {
                return false;
            }
            held = std::move(v);
            return true;
        });
        if (changed) {
            ModelEdits::changed();
        }
    }

private:
    Guarded<T> value_;
};

} // namespace fm
