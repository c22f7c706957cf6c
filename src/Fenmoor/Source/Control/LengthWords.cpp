/*
 * Turns a length in seconds into a whole count, a clock reading or words. lengthInWords takes its
 * count from lengthInWholeSeconds, so both cut fractions the same way.
 */
#include "Fenmoor/Source/Control/LengthWords.h"

#include <algorithm>

namespace fm {

namespace {

// Far beyond any show the timeline holds, and well inside what a 64-bit count holds.
constexpr double kMostSeconds = 1e15;

} // namespace

int64_t lengthInWholeSeconds(double seconds)
{
    // Negated because NaN fails every ordered comparison; `seconds <= 0.0` would let it through.
    if (!(seconds > 0.0)) {
        return 0; // negative, nothing, or no number
    }
    // Capped before the cast, since converting infinity or a too large double to an integer is
    // undefined.
    return static_cast<int64_t>(std::min(seconds, kMostSeconds));
}

QString lengthOnClock(int64_t wholeSeconds)
{
    const int64_t s = std::max<int64_t>(wholeSeconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString lengthInWords(double seconds)
{
    const int64_t whole = lengthInWholeSeconds(seconds);
    if (whole == 0 && seconds > 0.0) {
        return QStringLiteral("less than 1 s");
    }
    const int64_t h = whole / 3600;
    const int64_t m = (whole % 3600) / 60;
    const int64_t s = whole % 60;
    if (h > 0) {
        // Seconds are dropped from one hour up: 3605 s reads "1 h".
        return m > 0 ? QStringLiteral("%1 h %2 min").arg(h).arg(m) : QStringLiteral("%1 h").arg(h);
    }
    if (m > 0) {
        return s > 0 ? QStringLiteral("%1 min %2 s").arg(m).arg(s) : QStringLiteral("%1 min").arg(m);
    }
    return QStringLiteral("%1 s").arg(s);
}

} // namespace fm
