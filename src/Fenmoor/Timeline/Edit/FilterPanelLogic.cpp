/*
 * Translates between the filter panel's positions, the text of its fields and the values a
 * FilterItem holds. positionsOf and write are the two directions between item and panel.
 */
#include "FilterPanelLogic.h"

#include "FilterItem.h"
#include "Panel/NumericFieldRules.h"

#include <algorithm>

namespace fm::panel {

double FilterPanelLogic::valueToContrast(double position)
{
    // The upper half is stretched threefold so that position 1 stays neutral while 2 reaches
    // contrast 4: 1.5 gives 2.5, and valueFromContrast turns 2.5 back into 1.5.
    return position <= 1.0 ? position : 1.0 + (position - 1.0) * 3.0;
}

double FilterPanelLogic::valueFromContrast(double contrast)
{
    return contrast <= 1.0 ? contrast : 1.0 + (contrast - 1.0) / 3.0;
}

std::optional<double> FilterPanelLogic::positionOfText(const QString& text)
{
    double position = 0;
    if (isPercentageWithPointAllowed(true, text)) {
        position = percentValue(text);
    } else if (isContentAllowed(text)) {
        position = valueOfText(text);
    } else {
        return std::nullopt;
    }
    // Out-of-range input is held to the nearest end; only text of neither form gives no position.
    return std::clamp(position, kMinPosition, kMaxPosition);
}

QString FilterPanelLogic::textOfPosition(double position)
{
    return percentageFromValue(position, 0);
}

std::array<double, 3> FilterPanelLogic::positionsOf(const FilterItem& item)
{
    // The order must match the indices Saturation, Brightness and Contrast used in write.
    return {valueFromSaturation(item.dSaturation()), valueFromBirghtness(item.dBrightness()),
        valueFromContrast(item.dContrast())};
}

void FilterPanelLogic::write(FilterItem& item, const std::array<double, 3>& positions)
{
    item.setDSaturation(valueToSaturation(positions[Saturation]));
    item.setDBrightness(valueToBrightness(positions[Brightness]));
    item.setDContrast(valueToContrast(positions[Contrast]));
}

} // namespace fm::panel
