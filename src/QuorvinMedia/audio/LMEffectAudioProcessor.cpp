/*
 * Turns an effect's parameter values into running audio stages and sends samples through them.
 * filterDescription() writes the libavfilter chain and makeKernel() picks the kernel, both reading
 * current values by parameter id. initialize() builds the stages from these two, and render() runs
 * the chain first and the kernel after it. A changed value marks built stages as stale, and the
 * next render() rebuilds them before it processes samples. With neither stage, the input is copied
 * through.
 */
#include "QuorvinMedia/audio/LMEffectAudioProcessor.h"

#include "QuorvinMedia/audio/LMAudioGraph.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Numbers in filter arguments: enough digits for any parameter, with no locale.
QString num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return QString::fromLatin1(buf);
}

double dbToGain(double db)
{
    // Amplitude ratio, hence the divisor 20: -20 dB gives 0.1 and 6 dB about 1.995.
    return std::pow(10.0, db / 20.0);
}

// "volume=XdB", or nothing at 0 dB.
void addVolume(QStringList& chain, double db)
{
    if (std::fabs(db) >= 0.001) {
        chain << QStringLiteral("volume=%1dB").arg(num(db));
    }
}

// The transfer points of a band that keeps levels below `threshold` as they are and
// squeezes the span from there to full scale into `headroom` dB.
QString compressionPoints(double threshold, double headroom)
{
    // With threshold -20 and headroom 5 the result is "-90/-90,-20/-20,0/-15": the top 20 dB come
    // out as 5. The threshold point is held at -0.1 or lower so that it stays apart from the final
    // point at 0.
    const double top = std::min(0.0, threshold + headroom);
    return QStringLiteral("-90/-90,%1/%1,0/%2").arg(num(std::min(threshold, -0.1)), num(top));
}

} // namespace

// The row is kept by reference, so it must outlive the processor. values_ runs parallel to
// type.parameters: index i in one belongs to index i in the other.
LMEffectAudioProcessor::LMEffectAudioProcessor(const LMEffectTypeRow& type)
    : type_(type)
{
    values_.reserve(type.parameters.size());
    for (const LMEffectParameterRow& row : type.parameters) {
        values_.push_back(static_cast<float>(row.defaultValue));
    }
}

LMEffectAudioProcessor::~LMEffectAudioProcessor() = default;

// Searches by id because ids are not positions: some effects use ids such as 3000 or 5000.
std::optional<float> LMEffectAudioProcessor::parameter(uint32_t id) const
{
    for (size_t i = 0; i < type_.parameters.size(); ++i) {
        if (type_.parameters[i].id == id) {
            return values_[i];
        }
    }
    return std::nullopt;
}

bool LMEffectAudioProcessor::setParameter(uint32_t id, float v)
{
    for (size_t i = 0; i < type_.parameters.size(); ++i) {
        if (type_.parameters[i].id == id) {
            // Writing an equal value leaves the stages alone, so they are not rebuilt for nothing.
            // Before initialisation there is nothing to rebuild, so stale_ stays false.
            if (values_[i] != v) {
                values_[i] = v;
                stale_ = initialized_;
            }
            return true;
        }
    }
    return false;
}

// An id the effect lacks reads as 0, so the translations below need no check for each parameter.
float LMEffectAudioProcessor::value(uint32_t id) const
{
    return parameter(id).value_or(0.0f);
}

double LMEffectAudioProcessor::latency() const
{
    // Parameter 0 is in seconds here; filterDescription() passes the same value to alimiter as its
    // attack in milliseconds.
    if (type_.subType == lmFourCC("lmtr")) {
        return value(0);
    }
    return 0.0;
}

QString LMEffectAudioProcessor::filterDescription() const
{
    const uint32_t sub = type_.subType;
    QStringList chain;
    if (sub == lmFourCC("lmtr")) {
        // The clamp spans 1/64 to 64, about -36 to +36 dB, which is the range alimiter takes for
        // level_in.
        const double levelIn = std::clamp(dbToGain(value(2)), 0.015625, 64.0);
        chain << QStringLiteral("alimiter=level_in=%1:level_out=1:limit=1:attack=%2:release=%3:asc=0:level=0")
                     .arg(num(levelIn), num(std::max(0.1, value(0) * 1000.0)),
                         num(std::max(1.0, value(1) * 1000.0)));
    } else if (sub == lmFourCC("dcmp")) {
        const double threshold = std::min(0.0, static_cast<double>(value(0)));
        // Threshold -20 with headroom 5 gives ratio 4: the 20 dB up to full scale are squeezed
        // into 5. The floor of 0.1 on the headroom prevents a division by zero.
        const double ratio = std::clamp(-threshold / std::max(0.1f, value(1)), 1.0, 20.0);
        // acompressor wants a linear threshold, so the dB value is converted, with a floor near
        // -60 dB. Times go from seconds to milliseconds. makeup=1 adds no gain, which leaves the
        // level to the volume stage that follows.
        chain << QStringLiteral("acompressor=threshold=%1:ratio=%2:attack=%3:release=%4:makeup=1")
                     .arg(num(std::max(0.000976563, dbToGain(threshold))), num(ratio),
                         num(std::clamp(value(4) * 1000.0, 0.01, 2000.0)),
                         num(std::clamp(value(5) * 1000.0, 0.01, 9000.0)));
        addVolume(chain, value(6));
    } else if (sub == lmFourCC("lpas") || sub == lmFourCC("hpas")) {
        // Resonance 0 dB gives Q 0.7071, and 6 dB about 1.41.
        const double q = 0.70710678 * dbToGain(value(1));
        chain << QStringLiteral("%1=f=%2:width_type=q:width=%3")
                     .arg(sub == lmFourCC("lpas") ? QStringLiteral("lowpass") : QStringLiteral("highpass"),
                         num(value(0)), num(q));
    } else if (sub == lmFourCC("bpas")) {
        // 1200 cents make an octave. The edges lie half the width either side of the centre: 1200
        // cents at 1000 Hz run from 707.1 to 1414.2 Hz, a width of 707.1 Hz.
        const double octaves = value(1) / 1200.0;
        const double width = value(0) * (std::pow(2.0, octaves / 2) - std::pow(2.0, -octaves / 2));
        chain << QStringLiteral("bandpass=f=%1:width_type=h:width=%2").arg(num(value(0)), num(width));
    } else if (sub == lmFourCC("hshf") || sub == lmFourCC("lshf")) {
        chain << QStringLiteral("%1=f=%2:g=%3")
                     .arg(sub == lmFourCC("hshf") ? QStringLiteral("highshelf") : QStringLiteral("lowshelf"),
                         num(value(0)), num(value(1)));
    } else if (sub == lmFourCC("pmeq")) {
        chain << QStringLiteral("equalizer=f=%1:width_type=q:width=%2:g=%3")
                     .arg(num(value(0)), num(value(1)), num(value(2)));
    } else if (sub == lmFourCC("nbeq")) {
        chain << QStringLiteral("equalizer=f=%1:width_type=o:width=%2:g=%3")
                     .arg(num(value(3000)), num(value(5000)), num(value(4000)));
        addVolume(chain, value(0));
    } else if (sub == lmFourCC("filt")) {
        // Switches are stored as floats, so 0.5 separates off from on. When on, the high-pass uses
        // the frequency in id 1 and the shelf gain in id 2 is ignored.
        if (value(0) >= 0.5f) {
            chain << QStringLiteral("highpass=f=%1").arg(num(value(1)));
        } else if (std::fabs(value(2)) >= 0.001f) {
            chain << QStringLiteral("lowshelf=f=%1:g=%2").arg(num(value(1)), num(value(2)));
        }
        // Bands start at ids 3, 6 and 9, each laid out as frequency, gain, width in octaves. A
        // band with a gain under 0.001 dB adds no stage.
        for (uint32_t band = 3; band <= 9; band += 3) {
            if (std::fabs(value(band + 1)) >= 0.001f) {
                chain << QStringLiteral("equalizer=f=%1:width_type=o:width=%2:g=%3")
                             .arg(num(value(band)), num(value(band + 2)), num(value(band + 1)));
            }
        }
        // The top end mirrors the bottom: id 12 is the switch, 13 the frequency, 14 the shelf
        // gain. If all parts are neutral the chain stays empty and initialize() builds no graph.
        if (value(12) >= 0.5f) {
            chain << QStringLiteral("lowpass=f=%1").arg(num(value(13)));
        } else if (std::fabs(value(14)) >= 0.001f) {
            chain << QStringLiteral("highshelf=f=%1:g=%2").arg(num(value(13)), num(value(14)));
        }
    } else if (sub == lmFourCC("mcmp")) {
        // Crossovers must rise; the last band reaches just below the Nyquist frequency.
        double crossover[4] = {value(2), value(3), value(4), 22000.0};
        // Sorts the three set crossovers and leaves the fixed last one in place. Values 500, 200,
        // 200 become 200, 200, 500, and the loop below then spreads them to 200, 201, 500.
        std::sort(crossover, crossover + 3);
        for (int i = 1; i < 3; ++i) {
            crossover[i] = std::max(crossover[i], crossover[i - 1] + 1.0);
        }
        const QString timing = QStringLiteral("%1,%2").arg(num(value(13)), num(value(14)));
        QStringList bands;
        for (uint32_t b = 0; b < 4; ++b) {
            // Field order matters to mcompand: attack and decay, soft knee, transfer points,
            // crossover, delay, initial volume, gain. The four bands share one timing and differ
            // in points, crossover and gain.
            bands << QStringLiteral("%1 6 %2 %3 0 0 %4")
                         .arg(timing, compressionPoints(value(5 + b), value(9 + b)), num(crossover[b]),
                             num(value(15 + b)));
        }
        addVolume(chain, value(0));
        // The quotes keep the commas inside the arguments from being read as separators between
        // filters. Pre gain comes before this stage so that the thresholds act on the raised
        // level.
        chain << QStringLiteral("mcompand=args='%1'").arg(bands.join(QStringLiteral(" | ")));
        addVolume(chain, value(1));
    } else if (sub == lmFourCC("dist")) {
        // Both values are percentages: decay 50 and mix 50 give an echo of 0.25, and out_gain
        // becomes 1 / 1.25 = 0.8.
        const double echo = value(1) / 100.0 * value(2) / 100.0;
        if (echo >= 0.001) {
            // The echo is added to the sound; the level is kept where it was.
            chain << QStringLiteral("aecho=in_gain=1:out_gain=%1:delays=%2:decays=%3")
                         .arg(num(1.0 / (1.0 + echo)), num(std::max(0.1f, value(0))), num(echo));
        }
        const double crush = value(5) / 100.0;
        if (crush >= 0.001) {
            // Rounding 0 to 100 maps to 64 down to 1 bits, and decimation 0 to 100 to 1 up to 25
            // samples; at 50 they give 32.5 and 13.
            chain << QStringLiteral("acrusher=bits=%1:samples=%2:mix=%3:mode=lin")
                         .arg(num(64.0 - 63.0 * value(4) / 100.0), num(1.0 + 24.0 * value(3) / 100.0),
                             num(crush));
        }
    }
    return chain.join(QLatin1Char(','));
}

// Copies the values into the kernel's settings, so a later setParameter() reaches a kernel only
// through a rebuild. Returns null for effects that the chain handles alone.
std::unique_ptr<LMEffectAudioKernel> LMEffectAudioProcessor::makeKernel() const
{
    const uint32_t sub = type_.subType;
    if (sub == lmFourCC("mrev")) {
        LMMatrixReverbSettings s;
        s.dryWetMix = value(0);
        s.smallLargeMix = value(1);
        s.smallSize = value(2);
        s.preDelay = value(4);
        s.largeDelay = value(5);
        s.smallDensity = value(6);
        s.largeDensity = value(7);
        s.largeDelayRange = value(8);
        s.smallBrightness = value(9);
        s.largeBrightness = value(10);
        s.smallDelayRange = value(11);
        return std::make_unique<LMMatrixReverbKernel>(s);
    }
    if (sub == lmFourCC("rogr")) {
        LMRogerBeepSettings s;
        s.inThresholdDb = value(0);
        s.inTimeMs = value(1);
        s.outThresholdDb = value(2);
        s.outTimeMs = value(3);
        // Rounded rather than truncated, so a float such as 2.9999 still selects 3.
        s.sensitivity = static_cast<int>(std::lround(value(4)));
        s.rogerType = static_cast<int>(std::lround(value(5)));
        s.rogerGainDb = value(6);
        return std::make_unique<LMRogerBeepKernel>(s);
    }
    if (sub == lmFourCC("dist")) {
        LMDistortionShaperSettings s;
        s.linearTerm = value(6);
        s.squaredTerm = value(7);
        s.cubicTerm = value(8);
        s.polynomialMix = value(9);
        s.ringFreq1 = value(10);
        s.ringFreq2 = value(11);
        s.ringBalance = value(12);
        s.ringMix = value(13);
        s.softClipGainDb = value(14);
        s.finalMix = value(15);
        return std::make_unique<LMDistortionShaperKernel>(s);
    }
    return nullptr;
}

int LMEffectAudioProcessor::initialize()
{
    // The old stages go first, so a failed build leaves the processor uninitialised instead of
    // running on outdated stages.
    uninitialize();
    const QString filters = filterDescription();
    if (!filters.isEmpty()) {
        int err = 0;
        graph_ = LMEffectAudioFilterGraph::create(filters, &err);
        if (!graph_) {
            // Callers test for a negative result, so a failure that carries no negative code is
            // reported as -1.
            return err < 0 ? err : -1;
        }
    }
    kernel_ = makeKernel();
    initialized_ = true;
    stale_ = false;
    return 0;
}

// Parameter values survive, so a later initialize() rebuilds the same effect from them.
void LMEffectAudioProcessor::uninitialize()
{
    graph_.reset();
    kernel_.reset();
    initialized_ = false;
    stale_ = false;
}

int LMEffectAudioProcessor::render(const float* input, float* output, int n)
{
    // If this rebuild fails, initialized_ and stale_ are both false afterwards, and later calls
    // return -1 until initialize() succeeds.
    if (stale_) {
        const int err = initialize();
        if (err < 0) {
            return err;
        }
    }
    if (!initialized_ || n <= 0) {
        return initialized_ ? 0 : -1;
    }
    if (!kernel_) {
        if (graph_) {
            return graph_->process(input, output, n);
        }
        std::copy_n(input, n, output);
        return 0;
    }
    const float* wet = input;
    if (graph_) {
        if (stage_.size() < static_cast<size_t>(n)) {
            stage_.resize(static_cast<size_t>(n));
        }
        // The chain writes to stage_ rather than to output, so an error here returns with output
        // unwritten.
        const int err = graph_->process(input, stage_.data(), n);
        if (err < 0) {
            return err;
        }
        wet = stage_.data();
    }
    // The kernel gets the chain's result and the unprocessed input side by side; without a chain
    // both are the same buffer.
    kernel_->process(wet, input, output, n);
    return 0;
}
