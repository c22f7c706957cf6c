#pragma once
// Easing: the timing curves that keyframes and expressions share ("linear", "easeIn",
// "easeOut", "easeInOut", "sineIn", "sineOut", "sineInOut", "backIn", "backOut",
// "backInOut", "expoIn", "expoOut", "elasticOut", "bounceOut", "hold").
//
// Each curve maps progress 0..1 to 0..1 (back and elastic overshoot in between) and is
// exact at both ends, so a segment starts and lands on its keys. Input outside 0..1 is
// clamped. Plain functions: any thread.

#include <QString>

namespace fm::composition {

using EasingFunction = double (*)(double);

// Null for an unknown name.
EasingFunction easingNamed(const QString& name);

} // namespace fm::composition
