#pragma once
// Double2LMFFTimeTransformer: seconds to and from engine time (microseconds), for
// settings that show an engine time as seconds.
//
// Pure functions: any thread.

#include "QuorvinMedia/core/lm_time.h"

class Double2LMFFTimeTransformer {
public:
    // Engine time to seconds.
    static double transformedValue(fftime t);
    // Seconds to engine time, truncated toward zero; NaN gives 0 and values beyond the
    // range of fftime stop at its ends.
    static fftime reverseTransformedValue(double seconds);
};
