/*
 * Holds the timing curves as plain functions of one double and the table that finds them by name.
 * The curves pass their input through clamp01(), directly or by way of another curve, so callers
 * may hand in raw progress. easingNamed() gives out a bare function pointer, which a caller can
 * keep and call without another lookup.
 */
#include "platform/composition/Easing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace fm::composition {

namespace {

constexpr double kPi = std::numbers::pi;
// The usual overshoot of the "back" curves: about 10 % past the target.
constexpr double kBack = 1.70158;

// A value that is not finite reads as the start of the curve, so even positive infinity gives 0,
// not 1.
double clamp01(double t)
{
    return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

double linear(double t)
{
    return clamp01(t);
}
double easeIn(double t)
{
    t = clamp01(t);
    return t * t * t;
}
double easeOut(double t)
{
    t = 1.0 - clamp01(t);
    return 1.0 - t * t * t;
}
double easeInOut(double t)
{
    t = clamp01(t);
    return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3.0) / 2.0;
}
double sineIn(double t)
{
    return 1.0 - std::cos(clamp01(t) * kPi / 2.0);
}
double sineOut(double t)
{
    return std::sin(clamp01(t) * kPi / 2.0);
}
double sineInOut(double t)
{
    return (1.0 - std::cos(clamp01(t) * kPi)) / 2.0;
}
double backIn(double t)
{
    t = clamp01(t);
    return t * t * ((kBack + 1.0) * t - kBack);
}
double backOut(double t)
{
    t = clamp01(t) - 1.0;
    return 1.0 + t * t * ((kBack + 1.0) * t + kBack);
}
double backInOut(double t)
{
    t = clamp01(t);
    return t < 0.5 ? backIn(2.0 * t) / 2.0 : 0.5 + backOut(2.0 * t - 1.0) / 2.0;
}
double expoIn(double t)
{
    // The formula alone gives 2^-10, about 0.001, at t = 0, so the start is pinned to exactly 0.
    // expoOut() mirrors this curve and gets its exact end from the same test.
    t = clamp01(t);
    return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * t - 10.0);
}
double expoOut(double t)
{
    return 1.0 - expoIn(1.0 - clamp01(t));
}
double elasticOut(double t)
{
    t = clamp01(t);
    if (t <= 0.0 || t >= 1.0) {
        return t;
    }
    return std::pow(2.0, -10.0 * t) * std::sin((t * 10.0 - 0.75) * (2.0 * kPi / 3.0)) + 1.0;
}
// Four parabolas of equal steepness. Because 2.75 squared is 7.5625, the first reaches exactly 1
// at t = 1/2.75, and each later arc is shifted and raised to meet its neighbour at 1. Changing one
// constant alone breaks those joins.
double bounceOut(double t)
{
    t = clamp01(t);
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1.0 / d) {
        return n * t * t;
    }
    if (t < 2.0 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}
double hold(double t)
{
    return clamp01(t) >= 1.0 ? 1.0 : 0.0;
}

} // namespace

EasingFunction easingNamed(const QString& name)
{
    static const std::array<std::pair<const char*, EasingFunction>, 15> table {{
        {"linear", linear},
        {"easeIn", easeIn},
        {"easeOut", easeOut},
        {"easeInOut", easeInOut},
        {"sineIn", sineIn},
        {"sineOut", sineOut},
        {"sineInOut", sineInOut},
        {"backIn", backIn},
        {"backOut", backOut},
        {"backInOut", backInOut},
        {"expoIn", expoIn},
        {"expoOut", expoOut},
        {"elasticOut", elasticOut},
        {"bounceOut", bounceOut},
        {"hold", hold},
    }};
    for (const auto& [key, function] : table) {
        if (name == QLatin1String(key)) {
            return function;
        }
    }
    return nullptr;
}

} // namespace fm::composition
