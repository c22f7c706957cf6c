#pragma once
// The catalogue of audio effects: each effect's name, component codes and parameter
// table (name, id, range, default, divisor, unit), in the order a settings interface
// lists them. "Graphic EQ 3", "Graphic EQ 10" and "Graphic EQ 31" share one table.
//
// Threads: constant tables; any thread.

#include <cstdint>
#include <span>

struct LMEffectParameterRow {
    const char* name;
    uint32_t id;
    double minimum;
    double maximum;
    double defaultValue;
    int32_t divisor; // the value set on the unit is the clamped number divided by this
    const char* unit;
};

struct LMEffectTypeRow {
    const char* name;
    uint32_t type;
    uint32_t subType;
    std::span<const LMEffectParameterRow> parameters;
};

namespace lm_effect_catalogue {

// Every effect, in catalogue order.
std::span<const LMEffectTypeRow> effectTypes();
// The effect of that exact name, or null.
const LMEffectTypeRow* findEffect(const char* name, std::size_t length);
// The parameter row of that id in an effect's table, or null.
const LMEffectParameterRow* findParameter(const LMEffectTypeRow& effect, uint32_t id);
// The centre frequencies in Hz of a graphic equaliser of 3, 10 or 31 bands (any other
// count gives the 10 bands).
std::span<const int> graphicEQBands(int32_t bands);

} // namespace lm_effect_catalogue
