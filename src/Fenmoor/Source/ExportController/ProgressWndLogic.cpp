/*
 * Turns progress and elapsed seconds into display values; the percentage starts from the clamped
 * bar value, so NaN never reaches its integer cast.
 */
#include "Fenmoor/Source/ExportController/ProgressWndLogic.h"

#include <algorithm>
#include <cmath>

namespace fm::exporting {

double ProgressWndLogic::barValue(double progress)
{
    // NaN (a converter with nothing known yet) shows as the start.
    return std::isnan(progress) ? 0.001 : std::clamp(progress, 0.001, 1.0);
}

int ProgressWndLogic::percent(double progress)
{
    // Truncated before clamping: 0.5 gives 50, 0.001 gives 0 and shows 1, 1.0 shows 98.
    return std::clamp(static_cast<int>(100.0 * barValue(progress)), 1, 98);
}

QString ProgressWndLogic::percentText(double progress)
{
    return QString::asprintf("%d%%", percent(progress));
}

QString ProgressWndLogic::elapsedText(int seconds)
{
    const int s = std::max(seconds, 0);
    // Minutes do not roll over into hours: 3725 s reads 62:05.
    return QString::asprintf("%02d:%02d", s / 60, s % 60);
}

} // namespace fm::exporting
