/*
 * Converts between engine time and seconds through the engine's time base, clamping what fftime
 * cannot hold.
 */
#include "Fenmoor/Source/Convert/Double2LMFFTimeTransformer.h"

#include <cmath>
#include <limits>

double Double2LMFFTimeTransformer::transformedValue(fftime t)
{
    return static_cast<double>(t) / static_cast<double>(lm_default_time_base());
}

fftime Double2LMFFTimeTransformer::reverseTransformedValue(double seconds)
{
    // NaN compares false with both limits below and would reach the cast.
    if (std::isnan(seconds)) {
        return 0;
    }
    const double t = std::trunc(seconds * static_cast<double>(lm_default_time_base()));
    // 2^63 itself is not representable: converting it would be undefined.
    constexpr double kLimit = 9223372036854775807.0;
    // As a double kLimit is exactly 2^63, so >= also stops the first value that does not fit.
    if (t >= kLimit) {
        return std::numeric_limits<fftime>::max();
    }
    if (t <= -kLimit) {
        return std::numeric_limits<fftime>::min();
    }
    return static_cast<fftime>(t);
}
