/*
 * Converts between seconds, microseconds and the steady clock's nanoseconds, and rounds values to
 * multiples.
 */
#include "QuorvinMedia/core/lm_time.h"

#include <chrono>
#include <cmath>

int64_t lm_default_time_base()
{
    return 1000000;
}

double lm_ff_time_to_double(fftime t)
{
    return static_cast<double>(t) / 1000000.0;
}

fftime lm_double_to_ff_time(double seconds)
{
    // The cast drops the fraction toward zero: 0.0000019 s becomes 1, not 2.
    return static_cast<fftime>(seconds * 1000000.0);
}

uint64_t lm_wall_absolute_time()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

fftime lm_wall_absolute_fftime()
{
    return static_cast<fftime>(static_cast<double>(lm_wall_absolute_time()) / 1e9 * 1e6);
}

int lm_round_to_align(int align, double value)
{
    // At least 1, so nothing divides by zero; align 4 with value 10 gives round(2.5) = 3, hence
    // 12.
    const int a = align < 1 ? 1 : align;
    // The 0.1 guards the truncation of a value like 2.9999999.
    return static_cast<int>(std::round(value / a) + 0.1) * a;
}
