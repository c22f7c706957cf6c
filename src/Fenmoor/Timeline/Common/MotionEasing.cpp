/*
 * Maps a time in the motion to an eased time by finding the curve parameter whose X equals that
 * time and reading Y there. computeTimeFor settles bad input and both ends first, so
 * getVariableFor only searches strictly inside the motion.
 */
#include "Fenmoor/Timeline/Common/MotionEasing.h"

#include "Fenmoor/Motion/MotionItem.h"

#include <cmath>

namespace {

// Below this the bisection interval no longer moves a frame by any visible amount.
constexpr double kConvergence = 1e-12;

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

double MotionEasing::curveX(double s, double motionEndAt, double fadeIn, double fadeOut)
{
    const double u = 1.0 - s;
    return 3.0 * s * u * u * fadeIn + 3.0 * s * s * u * (motionEndAt - fadeOut) + s * s * s * motionEndAt;
}

double MotionEasing::curveY(double s, double duration)
{
    return 3.0 * duration * s * s * (1.0 - s) + duration * s * s * s;
}

// Needs 0 < m <= motionEndAt, as X runs from 0 at s = 0 to motionEndAt at s = 1. Halving 1.0 below
// kConvergence takes 40 rounds, within kMaxIterations.
double MotionEasing::getVariableFor(
    double m, double motionEndAt, double fadeIn, double fadeOut, int* iterations)
{
    double low = 0.0;
    double high = 1.0;
    int count = 0;
    // X(low) < m <= X(high) holds throughout, so high is always on the allowed side.
    while (count < kMaxIterations && high - low > kConvergence) {
        ++count;
        const double s = (low + high) * 0.5;
        if (m > curveX(s, motionEndAt, fadeIn, fadeOut)) {
            low = s;
        } else {
            high = s;
        }
    }
    if (iterations) {
        *iterations = count;
    }
    return high;
}

double MotionEasing::computeTimeFor(
    double m, double duration, double motionEndAt, double fadeIn, double fadeOut)
{
    const double d = finiteOr(duration, 0.0);
    const double end = finiteOr(motionEndAt, d);
    if (std::isnan(m)) {
        return 0.0;
    }
    // Tested before m <= 0, so a motion of zero length gives the full duration even at m = 0.
    if (m >= end) {
        return d;
    }
    if (m <= 0.0) {
        return 0.0;
    }
    // With duration and end 4 and both fades 1, m = 0.90625 gives s = 0.25 and the result 0.625.
    const double s = getVariableFor(m, end, finiteOr(fadeIn, 0.0), finiteOr(fadeOut, 0.0));
    return curveY(s, d);
}

double MotionEasing::computeTimeFor(const MotionItem& item, double m)
{
    return computeTimeFor(
        m, item.dDuration(), item.dMotionEndAt(), item.dFadeInDuration(), item.dFadeOutDuration());
}
