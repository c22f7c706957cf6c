/*
 * Three triggers within the quiet time raise pending_ to 3; only the timer reaching 0 acts.
 */
#include "CountedDebounce.h"

#include <QTimer>

namespace fm {

void CountedDebounce::trigger(int value)
{
    ++pending_;
    QTimer::singleShot(quietMs_, &context_, [this, value] {
        --pending_;
        if (pending_ < 1) {
            pending_ = 0;
            action_(value);
        }
    });
}

} // namespace fm
