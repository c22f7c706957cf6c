/*
 * Holds constant tables of effects and their parameters, and answers lookups in them by effect
 * name, parameter id and band count. Each row of the effect table views one of the parameter
 * arrays above it, so a caller finds an effect by name first and then passes that row on to find a
 * parameter by its id. Lookups are linear scans that hand out pointers or spans into static
 * storage: nothing is copied, and the results stay valid while the program runs. An unknown name
 * or id gives null, while an unknown band count falls back to the ten-band list.
 */
#include "QuorvinMedia/audio/LMEffectAudioCatalogue.h"

#include "QuorvinMedia/audio/LMAudioGraph.h"

#include <array>
#include <cstring>

namespace {

// Every row of kEffectTypes carries this one type, so only the subtype and the name tell effects
// apart.
constexpr uint32_t kEffectType = lmFourCC("aufx");

// Times are in seconds, so the default attack of 0.012 is 12 ms. The divisor is 1 in every table
// here, so a clamped number is set as it is: an attack of 0.05 is held to 0.03, and 0.03 / 1 goes
// to the unit.
constexpr LMEffectParameterRow kPeakLimiter[] = {
    {"Attack Time", 0, 0.001, 0.03, 0.012, 1, "Secs"},
    {"Decay Time", 1, 0.001, 0.06, 0.024, 1, "Secs"},
    {"Pre Gain", 2, -40, 40, 0, 1, "dB"},
};

// The ids skip 3, so an id is not a position: "Attack Time" has id 4 but sits at index 3. Rows
// must be looked up by id, not by subscript.
constexpr LMEffectParameterRow kDynamicsProcessor[] = {
    {"Threshold", 0, -40, 20, -20, 1, "dB"},
    {"Head Room", 1, 0.1, 40, 5, 1, "dB"},
    {"Expansion Ratio", 2, 1, 50, 2, 1, "%"},
    {"Attack Time", 4, 0.0001, 0.2, 0.001, 1, "Secs"},
    {"Release Time", 5, 0.01, 3, 0.05, 1, "Secs"},
    {"Master Gain", 6, -40, 40, 0, 1, "dB"},
};

// Shared by "Low Pass" and "High Pass"; a change of range or default here alters both effects.
constexpr LMEffectParameterRow kPassFilter[] = {
    {"Cutoff Frequency", 0, 10, 20000, 6900, 1, "Hz"},
    {"Resonance", 1, -20, 40, 0, 1, "dB"},
};

// The width is in cents, 1200 to the octave: the default 600 is half an octave, and the range runs
// from a semitone to ten octaves.
constexpr LMEffectParameterRow kBandPass[] = {
    {"Center Frequency", 0, 20, 20000, 5000, 1, "Hz"},
    {"Bandwidth", 1, 100, 12000, 600, 1, "Cents"},
};

// The default frequency is also the lower limit, so the shelf can only be moved upwards from it.
constexpr LMEffectParameterRow kHighShelf[] = {
    {"Cut Off Frequency", 0, 10000, 20000, 10000, 1, "Hz"},
    {"Gain", 1, -40, 40, 0, 1, "dB"},
};

constexpr LMEffectParameterRow kLowShelf[] = {
    {"Cut Off Frequency", 0, 10, 200, 80, 1, "Hz"},
    {"Gain", 1, -40, 40, 0, 1, "dB"},
};

constexpr LMEffectParameterRow kParametricEQ[] = {
    {"Center Freq", 0, 20, 20000, 2000, 1, "Hz"},
    {"Q", 1, 0.1, 20, 1, 1, "Hz"},
    {"Gain", 2, -20, 20, 0, 1, "dB"},
};

// The defaults of ids 6 to 15 equal those of LMDistortionShaperSettings; a change to one side has
// to be made on the other to keep them equal.
constexpr LMEffectParameterRow kDistortion[] = {
    {"Delay", 0, 0.1, 500, 0.1, 1, "Secs"},
    {"Decay", 1, 0.1, 50, 1, 1, "%"},
    {"Delay Mix", 2, 0, 100, 50, 1, "%"},
    {"Decimation", 3, 0, 100, 50, 1, "%"},
    {"Rounding", 4, 0, 100, 0, 1, "%"},
    {"Decimation Mix", 5, 0, 100, 50, 1, "%"},
    {"Linear Term", 6, 0, 1, 1, 1, "dB"},
    {"Squared Term", 7, 0, 20, 0, 1, "dB"},
    {"Cubic Term", 8, 0, 20, 0, 1, "dB"},
    {"Polynomial Mix", 9, 0, 100, 50, 1, "%"},
    {"Ring Mod Freq1", 10, 0.5, 8000, 100, 1, "Hz"},
    {"Ring Mod Freq2", 11, 0.5, 8000, 100, 1, "Hz"},
    {"Ring Mod Balance", 12, 0, 100, 50, 1, "%"},
    {"Ring Mod Mix", 13, 0, 100, 0, 1, "%"},
    {"Soft Clip Gain", 14, -80, 20, -6, 1, "dB"},
    {"Final Mix", 15, 0, 100, 50, 1, "%"},
};

// One row each stands for frequency, gain and width, with ids 1000 apart. The lookup matches ids
// exactly, so findParameter finds 3000 but gives null for 3001.
constexpr LMEffectParameterRow kNBandEQ[] = {
    {"Global Gain", 0, -96, 24, 0, 1, "dB"},
    {"Frequency", 3000, 20, 20000, 1000, 1, "Hz"},
    {"Gain", 4000, -96, 24, 0, 1, "dB"},
    {"Bandwidth", 5000, 0.05, 5, 0.5, 1, "octaves"},
};

// The band count comes first although its id is 10000, so each gain sits one place after its id:
// "Gain5" has id 5 and index 6. All 31 gains are listed whichever of the three graphic equalisers
// uses the table.
constexpr LMEffectParameterRow kGraphicEQ[] = {
    {"Number Of Bands", 10000, 10, 31, 10, 1, "index"},
    {"Gain0", 0, -20, 20, 0, 1, "dB"},
    {"Gain1", 1, -20, 20, 0, 1, "dB"},
    {"Gain2", 2, -20, 20, 0, 1, "dB"},
    {"Gain3", 3, -20, 20, 0, 1, "dB"},
    {"Gain4", 4, -20, 20, 0, 1, "dB"},
    {"Gain5", 5, -20, 20, 0, 1, "dB"},
    {"Gain6", 6, -20, 20, 0, 1, "dB"},
    {"Gain7", 7, -20, 20, 0, 1, "dB"},
    {"Gain8", 8, -20, 20, 0, 1, "dB"},
    {"Gain9", 9, -20, 20, 0, 1, "dB"},
    {"Gain10", 10, -20, 20, 0, 1, "dB"},
    {"Gain11", 11, -20, 20, 0, 1, "dB"},
    {"Gain12", 12, -20, 20, 0, 1, "dB"},
    {"Gain13", 13, -20, 20, 0, 1, "dB"},
    {"Gain14", 14, -20, 20, 0, 1, "dB"},
    {"Gain15", 15, -20, 20, 0, 1, "dB"},
    {"Gain16", 16, -20, 20, 0, 1, "dB"},
    {"Gain17", 17, -20, 20, 0, 1, "dB"},
    {"Gain18", 18, -20, 20, 0, 1, "dB"},
    {"Gain19", 19, -20, 20, 0, 1, "dB"},
    {"Gain20", 20, -20, 20, 0, 1, "dB"},
    {"Gain21", 21, -20, 20, 0, 1, "dB"},
    {"Gain22", 22, -20, 20, 0, 1, "dB"},
    {"Gain23", 23, -20, 20, 0, 1, "dB"},
    {"Gain24", 24, -20, 20, 0, 1, "dB"},
    {"Gain25", 25, -20, 20, 0, 1, "dB"},
    {"Gain26", 26, -20, 20, 0, 1, "dB"},
    {"Gain27", 27, -20, 20, 0, 1, "dB"},
    {"Gain28", 28, -20, 20, 0, 1, "dB"},
    {"Gain29", 29, -20, 20, 0, 1, "dB"},
    {"Gain30", 30, -20, 20, 0, 1, "dB"},
};

// "Small Size" keeps its table default of 0.06, outside its own range; the clamp of
// values from an info dictionary cannot reach it.
constexpr LMEffectParameterRow kMatrixReverb[] = {
    {"Dry Wet Mix", 0, 0, 99.9, 40, 1, "%"},
    {"Small Large Mix", 1, 0, 100, 50, 1, "%"},
    {"Small Size", 2, 0.005, 0.02, 0.06, 1, "Secs"},
    {"Pre Delay", 4, 0.001, 0.03, 0.025, 1, "Secs"},
    {"Large Delay", 5, 0.001, 0.1, 0.035, 1, "Secs"},
    {"Small Density", 6, 0, 1, 0.28, 1, "Genr"},
    {"Large Density", 7, 0, 1, 0.82, 1, "Genr"},
    {"Large Delay Range", 8, 0, 1, 0.3, 1, "Genr"},
    {"Small Brightness", 9, 0.1, 1, 0.96, 1, "Genr"},
    {"Large Brightness", 10, 0.1, 1, 0.49, 1, "Genr"},
    {"Small Delay Range", 11, 0, 1, 0.5, 1, "Genr"},
    {"Modulation Rate", 12, 0.001, 2, 1, 1, "Hz"},
    {"Modulation Depth", 13, 0, 1, 0.2, 1, "Genr"},
};

// The names are those the table has always carried; the ids and units say what each
// parameter is (id 0 the low filter's kind, 1 its frequency, 2 its gain, then three
// bands of centre, gain and width, then the high filter's kind, frequency and gain).
constexpr LMEffectParameterRow kAUFilter[] = {
    {"In Gate Threshold", 0, 0, 1, 0, 1, "index"},
    {"In Gate Threshold Time", 1, 10, 20000, 100, 1, "Hz"},
    {"Out Gate Threshold", 2, -18, 18, 0, 1, "dB"},
    {"Out Gate Threshold Time", 3, 10, 20000, 100, 1, "Hz"},
    {"Sensitivity", 4, -18, 18, 0, 1, "dB"},
    {"Roger Type", 5, 0.05, 3, 2, 1, "octaves"},
    {"Center Freq 2", 6, 10, 20000, 100, 1, "Hz"},
    {"Center Gain 2", 7, -18, 18, 0, 1, "dB"},
    {"Bandwidth 2", 8, 0.05, 3, 2, 1, "octaves"},
    {"Center Freq 3", 9, 10, 20000, 100, 1, "Hz"},
    {"Center Gain 3", 10, -18, 18, 0, 1, "dB"},
    {"Bandwidth 3", 11, 0.05, 3, 2, 1, "octaves"},
    {"High Filter Type", 12, 0, 1, 0, 1, "index"},
    {"High Frequency", 13, 10, 20000, 100, 1, "Hz"},
    {"High Gain", 14, -18, 18, 0, 1, "dB"},
};

// Gate times are in milliseconds here, not seconds; LMRogerBeepKernel divides its times by 1000.
// Sensitivity and type are choices from 0 to 2, the same range the kernel clamps them to.
constexpr LMEffectParameterRow kRogerBeep[] = {
    {"In Gate Threshold", 0, -80, 0, -6, 1, "dB"},
    {"In Gate Threshold Time", 1, 0, 1000, 1000, 1, "ms"},
    {"Out Gate Threshold", 2, -80, 0, -6, 1, "dB"},
    {"Out Gate Threshold Time", 3, 0, 1000, 1000, 1, "ms"},
    {"Sensitivity", 4, 0, 2, 2, 1, "index"},
    {"Roger Type", 5, 0, 2, 0, 1, "index"},
    {"Roger Gain", 6, -80, 20, -6, 1, "dB"},
};

// Three crossovers divide the spectrum into four bands, hence four thresholds, headrooms and EQ
// gains but one attack and one release. The crossovers share one range, so the table itself does
// not keep them in rising order; only the defaults 120, 700 and 3000 do.
constexpr LMEffectParameterRow kMultiBandCompressor[] = {
    {"Pre Gain", 0, -40, 40, 0, 1, "dB"},
    {"Post Gain", 1, -40, 40, 0, 1, "dB"},
    {"Crossover 1", 2, 20, 20000, 120, 1, "Hz"},
    {"Crossover 2", 3, 20, 20000, 700, 1, "Hz"},
    {"Crossover 3", 4, 20, 20000, 3000, 1, "Hz"},
    {"Threshold 1", 5, -100, 0, -22, 1, "dB"},
    {"Threshold 2", 6, -100, 0, -32, 1, "dB"},
    {"Threshold 3", 7, -100, 0, -33, 1, "dB"},
    {"Threshold 4", 8, -100, 0, -36, 1, "dB"},
    {"Headroom 1", 9, 0.1, 40, 5, 1, "dB"},
    {"Headroom 2", 10, 0.1, 40, 12, 1, "dB"},
    {"Headroom 3", 11, 0.1, 40, 5, 1, "dB"},
    {"Headroom 4", 12, 0.1, 40, 7.5, 1, "dB"},
    {"Attack Time", 13, 0.001, 0.2, 0.01, 1, "Secs"},
    {"Release Time", 14, 0.01, 3, 0.1, 1, "Secs"},
    {"EQ 1", 15, -20, 20, 0, 1, "dB"},
    {"EQ 2", 16, -20, 20, 0, 1, "dB"},
    {"EQ 3", 17, -20, 20, 0, 1, "dB"},
    {"EQ 4", 18, -20, 20, 0, 1, "dB"},
};

// The size must equal the number of rows: a spare element would have a null name, which findEffect
// would pass to strlen. The three graphic equalisers have the same subtype and table, so only
// their names distinguish them. "Net Send" has an empty span, so any parameter lookup in it gives
// null.
const std::array<LMEffectTypeRow, 18> kEffectTypes = {{
    {"Peak Limiter", kEffectType, lmFourCC("lmtr"), kPeakLimiter},
    {"Dynamics Processor", kEffectType, lmFourCC("dcmp"), kDynamicsProcessor},
    {"Low Pass", kEffectType, lmFourCC("lpas"), kPassFilter},
    {"High Pass", kEffectType, lmFourCC("hpas"), kPassFilter},
    {"Band Pass", kEffectType, lmFourCC("bpas"), kBandPass},
    {"High Shelf", kEffectType, lmFourCC("hshf"), kHighShelf},
    {"Low Shelf", kEffectType, lmFourCC("lshf"), kLowShelf},
    {"Parametric EQ", kEffectType, lmFourCC("pmeq"), kParametricEQ},
    {"Distortion", kEffectType, lmFourCC("dist"), kDistortion},
    {"N Band EQ", kEffectType, lmFourCC("nbeq"), kNBandEQ},
    {"Graphic EQ 3", kEffectType, lmFourCC("greq"), kGraphicEQ},
    {"Graphic EQ 10", kEffectType, lmFourCC("greq"), kGraphicEQ},
    {"Graphic EQ 31", kEffectType, lmFourCC("greq"), kGraphicEQ},
    {"Matrix Reverb", kEffectType, lmFourCC("mrev"), kMatrixReverb},
    {"AU Filter", kEffectType, lmFourCC("filt"), kAUFilter},
    {"Roger Beep", kEffectType, lmFourCC("rogr"), kRogerBeep},
    {"Net Send", kEffectType, lmFourCC("nsnd"), {}},
    {"Multi Band Compressor", kEffectType, lmFourCC("mcmp"), kMultiBandCompressor},
}};

// The spans returned by graphicEQBands take their length from these arrays, so each must hold
// exactly as many entries as its name says, in rising order as now.
constexpr int kBands3[] = {80, 2500, 12000};
constexpr int kBands10[] = {40, 80, 160, 320, 640, 1280, 2560, 5120, 10200, 20500};
constexpr int kBands31[] = {20, 25, 32, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800,
    1000, 1200, 1600, 2000, 2500, 3100, 4000, 5000, 6300, 8000, 10000, 12000, 16000, 20000};

} // namespace

namespace lm_effect_catalogue {

std::span<const LMEffectTypeRow> effectTypes()
{
    return kEffectTypes;
}

// The name needs no terminating zero, since only `length` bytes of it are read. Case and spaces
// count.
const LMEffectTypeRow* findEffect(const char* name, std::size_t length)
{
    for (const LMEffectTypeRow& row : kEffectTypes) {
        // Lengths are compared first, which keeps memcmp inside both strings and stops a prefix
        // from matching: "Graphic EQ 3" has 12 characters and does not match "Graphic EQ 31" with
        // 13.
        if (std::strlen(row.name) == length && std::memcmp(row.name, name, length) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Returns a pointer into the table that the effect's span views, so it lives as long as that
// table.
const LMEffectParameterRow* findParameter(const LMEffectTypeRow& effect, uint32_t id)
{
    for (const LMEffectParameterRow& row : effect.parameters) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

std::span<const int> graphicEQBands(int32_t bands)
{
    // A count such as 5 or 0 takes the default branch and gives ten frequencies, so callers should
    // use the size of the span rather than the count they asked for.
    switch (bands) {
    case 3:
        return kBands3;
    case 31:
        return kBands31;
    default:
        return kBands10;
    }
}

} // namespace lm_effect_catalogue
