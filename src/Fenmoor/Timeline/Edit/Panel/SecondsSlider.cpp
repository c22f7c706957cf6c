/*
 * Runs an integer slider on seconds, scaled by kStepsPerSecond. Moves are reported in seconds,
 * while setSeconds and setRangeSeconds stay silent.
 */
#include "SecondsSlider.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

SecondsSlider::SecondsSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::valueChanged, this, [this](int v) { emit secondsChanged(v / kStepsPerSecond); });
}

int SecondsSlider::stepsOf(double seconds)
{
    if (!std::isfinite(seconds)) {
        return 0;
    }
    const double steps = std::round(seconds * kStepsPerSecond);
    constexpr double top = std::numeric_limits<int>::max();
    // Clamped while still a double, since casting a value beyond the range of int is undefined.
    return static_cast<int>(std::clamp(steps, -top, top));
}

void SecondsSlider::setRangeSeconds(double minimum, double maximum)
{
    // A new range can move the value, which would otherwise emit secondsChanged.
    const QSignalBlocker quiet(this);
    const int low = stepsOf(minimum);
    setRange(low, std::max(low, stepsOf(maximum)));
    setPageStep(std::max(1, (this->maximum() - low) / 10));
    setSingleStep(100);
}

void SecondsSlider::setSeconds(double seconds)
{
    const QSignalBlocker quiet(this);
    setValue(stepsOf(seconds));
}
