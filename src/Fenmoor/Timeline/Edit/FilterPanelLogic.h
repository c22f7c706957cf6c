#pragma once
// FilterPanelLogic: the filter panel's values without widgets. Each of its three sliders
// holds a position p (0 ... 2, 1 neutral) that maps to the model value:
//   saturation s = p; brightness b = p - 1; contrast c = p up to 1, then 1 + 3 (p - 1)
// and back. A field shows a position as a whole percentage ("150%"); a typed text is a
// percentage ("150%", "150.6%") or a plain position ("1.5"), clamped to 0 ... 2.
//
// Threads: GUI thread (plain functions and a value object).

#include <QString>

#include <array>
#include <optional>

class FilterItem;

namespace fm::panel {

class FilterPanelLogic {
public:
    enum Control { Saturation = 0, Brightness = 1, Contrast = 2 };
    static constexpr double kMinPosition = 0.0;
    static constexpr double kMaxPosition = 2.0;

    static double valueToSaturation(double position) { return position; }
    static double valueFromSaturation(double saturation) { return saturation; }
    static double valueToBrightness(double position) { return position - 1.0; }
    static double valueFromBirghtness(double brightness) { return brightness + 1.0; }
    static double valueToContrast(double position);
    static double valueFromContrast(double contrast);

    // The position a typed text asks for, clamped; nothing for a refused text.
    static std::optional<double> positionOfText(const QString& text);
    // "100%" for 1.0: no decimals.
    static QString textOfPosition(double position);

    // The three positions of an item's values, in Control order.
    static std::array<double, 3> positionsOf(const FilterItem& item);
    // Writes the item's three values from the positions.
    static void write(FilterItem& item, const std::array<double, 3>& positions);
    // The positions of a reset (1, 0, 1 in the item).
    static std::array<double, 3> resetPositions() { return {1.0, 1.0, 1.0}; }
};

} // namespace fm::panel
