#pragma once
// The engine's time: fftime, a signed count of microseconds (FFmpeg's AV_TIME_BASE).
// Every time, position, duration and fade that crosses the engine's interface is an
// fftime. Pure functions, callable from any thread.

#include <cstdint>

using fftime = int64_t;

// The special time that means "the movie's current time" where a time is expected.
constexpr fftime kLMCurrentTime = -800000000000001LL;

int64_t lm_default_time_base();
double lm_ff_time_to_double(fftime t);
fftime lm_double_to_ff_time(double seconds);

// The host's monotonic clock in its native unit (nanoseconds here).
uint64_t lm_wall_absolute_time();
// The same clock as an fftime.
fftime lm_wall_absolute_fftime();

// value / align rounded half away from zero, times align; align < 1 counts as 1.
int lm_round_to_align(int align, double value);
