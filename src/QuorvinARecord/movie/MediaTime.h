#pragma once
// A media time: a 64-bit count of units of 1/timescale seconds. Frame durations reach
// the movie writers in this form; a frame that lasts seconds at nanosecond scale needs
// the full 64 bits.

#include <cstdint>

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    // A time scale below 1 counts its value as seconds.
    double seconds() const { return double(value) / double(timescale < 1 ? 1 : timescale); }
    static MediaTime fromNanoseconds(int64_t ns) { return MediaTime {ns, 1000000000}; }
};
