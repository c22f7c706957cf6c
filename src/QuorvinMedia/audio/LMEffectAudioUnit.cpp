/*
 * Runs catalogue effects over blocks of any length and hides their latency. effectAudioWithInfo()
 * chooses by name between one unit and a chain of equaliser units, and loadEffect() creates the
 * processor, sets its values and starts it, leaving the unit empty on failure. Samples pass from
 * the padding step to longSamples(), which cuts them into slices for the processor. The unit's
 * methods call one another while holding the render lock, so that mutex has to be recursive.
 */
#include "QuorvinMedia/audio/LMEffectAudioUnit.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kNoUnit = -1; // the error code logged when there is no effect to ask

const QString kNameKey = QStringLiteral("name");
const QString kGraphicEQPrefix = QStringLiteral("Graphic EQ");

const LMEffectTypeRow* effectNamed(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return lm_effect_catalogue::findEffect(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QVariantMap settingsOf(const LMEffectParameterRow& row)
{
    return {
        {QStringLiteral("name"), QString::fromUtf8(row.name)},
        {QStringLiteral("max"), row.maximum},
        {QStringLiteral("min"), row.minimum},
        {QStringLiteral("value"), row.defaultValue},
        {QStringLiteral("unit"), QString::fromUtf8(row.unit)},
    };
}

// A number from an info dictionary; nullopt for anything that is not a finite number.
std::optional<double> numberOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that reads as a number is accepted too. NaN must be rejected here because std::clamp in
    // loadEffect() would let it through.
    if (!ok || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

} // namespace

// --- the catalogue ---------------------------------------------------------------------

QStringList LMEffectAudioUnit::getAllEffects()
{
    QStringList names;
    for (const LMEffectTypeRow& row : lm_effect_catalogue::effectTypes()) {
        names << QString::fromUtf8(row.name);
    }
    return names;
}

QVariantList LMEffectAudioUnit::getEffectSettingsByName(const QString& name)
{
    if (useGraphicEQArray(name)) {
        // Takes the text after the last space: "Graphic EQ 31" gives 31. The bare name "Graphic
        // EQ" leaves "EQ", which reads as 0.
        const QString count = name.mid(name.lastIndexOf(QLatin1Char(' ')) + 1);
        return getGraphicEQEffectSettingsByBands(static_cast<int32_t>(integerValueOfKey(count)));
    }
    return getEffectSettingsHelperByName(name);
}

QVariantList LMEffectAudioUnit::getEffectSettingsHelperByName(const QString& name)
{
    QVariantList list;
    if (const LMEffectTypeRow* effect = effectNamed(name)) {
        for (const LMEffectParameterRow& row : effect->parameters) {
            list << settingsOf(row);
        }
    }
    return list;
}

QVariantList LMEffectAudioUnit::getGraphicEQEffectSettingsByBands(int32_t bands)
{
    // The last parameter of this table entry serves as a template: every band takes over its
    // range, default and unit, and only the name is replaced. Without the entry, a band's map
    // holds nothing but its name.
    const QVariantList table = getEffectSettingsHelperByName(QStringLiteral("Graphic EQ 10"));
    const QVariantMap gain = table.isEmpty() ? QVariantMap() : table.last().toMap();
    QVariantList list;
    for (int frequency : lm_effect_catalogue::graphicEQBands(bands)) {
        QVariantMap band = gain;
        band.insert(kNameKey, QStringLiteral("%1 Hz").arg(frequency));
        list << band;
    }
    return list;
}

// Tests the prefix alone, so any band count matches. Listing settings and creating effects both
// rely on this test and so agree on what counts as a graphic equaliser.
bool LMEffectAudioUnit::useGraphicEQArray(const QString& name)
{
    return name.startsWith(kGraphicEQPrefix);
}

int64_t LMEffectAudioUnit::integerValueOfKey(const QString& key)
{
    int i = 0;
    while (i < key.size() && key.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < key.size() && (key.at(i) == QLatin1Char('-') || key.at(i) == QLatin1Char('+'))) {
        negative = key.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < key.size() && key.at(i) >= QLatin1Char('0') && key.at(i) <= QLatin1Char('9'); ++i) {
        // Checked before multiplying, so value * 10 + 9 still fits in 64 bits. Longer numbers stop
        // at the limit of their sign instead of overflowing.
        if (value > (INT64_MAX - 9) / 10) {
            return negative ? INT64_MIN : INT64_MAX;
        }
        value = value * 10 + (key.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

std::unique_ptr<LMEffectAudio> LMEffectAudioUnit::effectAudioWithInfo(const QVariantMap& info)
{
    if (useGraphicEQArray(info.value(kNameKey).toString())) {
        return LMEffectAudioArrayUnit::effectAudioWithInfo(info);
    }
    auto unit = std::make_unique<LMEffectAudioUnit>();
    unit->loadEffect(info);
    // loadEffect() returns no status; an empty unit is how it reports an unknown name or a failed
    // start.
    if (!unit->isValid()) {
        return nullptr;
    }
    return unit;
}

// --- one unit --------------------------------------------------------------------------

LMEffectAudioUnit::LMEffectAudioUnit() = default;

LMEffectAudioUnit::~LMEffectAudioUnit()
{
    closeEffectAudio();
}

// Both codes must match a row. The processor comes back with its default values and no stages
// built.
std::unique_ptr<LMEffectAudioProcessor> LMEffectAudioUnit::createAUNode(uint32_t type, uint32_t subType)
{
    for (const LMEffectTypeRow& row : lm_effect_catalogue::effectTypes()) {
        if (row.type == type && row.subType == subType) {
            return std::make_unique<LMEffectAudioProcessor>(row);
        }
    }
    return nullptr;
}

void LMEffectAudioUnit::loadEffect(const QVariantMap& info)
{
    // Held for the whole load, so a render from another thread cannot meet a half-configured
    // effect. The calls below take the same lock again.
    std::lock_guard lock(renderMutex_);
    // The previous effect is dropped before the lookup, so an unknown name leaves the unit empty
    // rather than still running the old effect.
    closeEffectAudio();
    const LMEffectTypeRow* effect = effectNamed(info.value(kNameKey).toString());
    if (!effect) {
        return;
    }
    effectUnit_ = createAUNode(effect->type, effect->subType);
    if (!effectUnit_) {
        return;
    }
    for (const LMEffectParameterRow& row : effect->parameters) {
        const auto it = info.constFind(QString::fromUtf8(row.name));
        if (it == info.constEnd()) {
            continue;
        }
        if (const std::optional<double> number = numberOf(it.value())) {
            // The clamp works in the dictionary's units and the division then converts to the
            // processor's. With a maximum of 100 and a divisor of 100, an entry of 150 is clamped
            // to 100 and stored as 1.
            const double clamped = std::clamp(*number, row.minimum, row.maximum);
            setEffectNodeValue(static_cast<float>(clamped / row.divisor), row.id);
        }
    }
    // Started after the values are set, so the stages are built once from the final values and the
    // first render needs no rebuild.
    startEffectAudio();
}

QString LMEffectAudioUnit::effectName() const
{
    std::lock_guard lock(renderMutex_);
    return effectUnit_ ? QString::fromUtf8(effectUnit_->type().name) : QString();
}

void LMEffectAudioUnit::startEffectAudio()
{
    std::lock_guard lock(renderMutex_);
    if (!effectUnit_) {
        return;
    }
    const int err = effectUnit_->initialize();
    if (err < 0) {
        // An effect that cannot run is no effect: the caller gets null rather than a
        // unit that would leave every slice silent.
        qWarning("effect err %d", err);
        closeEffectAudio();
    }
}

// Does nothing when no effect is loaded, so loading, a failed start and the destructor can all
// call it without checking. audio_samples_ is kept.
void LMEffectAudioUnit::closeEffectAudio()
{
    std::lock_guard lock(renderMutex_);
    if (effectUnit_) {
        effectUnit_->uninitialize();
        effectUnit_.reset();
    }
}

// Gives the value in the processor's units, after the divisor was applied, not in those of the
// info dictionary.
float LMEffectAudioUnit::effectNodeValueForKey(uint32_t id) const
{
    std::lock_guard lock(renderMutex_);
    const std::optional<float> v = effectUnit_ ? effectUnit_->parameter(id) : std::nullopt;
    if (!v) {
        qWarning("effect value err %d", static_cast<int>(id));
        return 0.0f;
    }
    return *v;
}

// Neither clamps nor applies the divisor, unlike loadEffect(): the caller passes a value already
// in the processor's units and range.
void LMEffectAudioUnit::setEffectNodeValue(float value, uint32_t id)
{
    std::lock_guard lock(renderMutex_);
    if (!effectUnit_ || !effectUnit_->setParameter(id, value)) {
        qWarning("effect value write err %d", static_cast<int>(id));
    }
}

uint32_t LMEffectAudioUnit::maxFramesPerSlice() const
{
    std::lock_guard lock(renderMutex_);
    if (!effectUnit_) {
        qWarning("slice err %d %d", 0, kNoUnit);
        return 0;
    }
    return kSliceFrames;
}

double LMEffectAudioUnit::effectLatency() const
{
    std::lock_guard lock(renderMutex_);
    if (!effectUnit_) {
        qWarning("latency err %f %d", 0.0, kNoUnit);
        return 0.0;
    }
    return effectUnit_->latency();
}

int32_t LMEffectAudioUnit::latencyPadFrames(double latency)
{
    if (!std::isfinite(latency) || latency == 0.0) {
        return 0;
    }
    // Bounding the product first keeps both casts below within range, however large the latency
    // is.
    const double frames = std::clamp(latency * kSampleRate, -1e9, 1e9);
    const auto t = static_cast<int64_t>(frames);
    // Rounds to the nearest multiple of 4, halves upward: 0.012 s is 529.2 samples, cut to 529,
    // and 531 / 4 * 4 gives 528. A count of 530 would give 532. Negative latencies end as 0.
    const int64_t pad = (t + 2) / 4 * 4;
    return pad < 0 ? 0 : static_cast<int32_t>(pad);
}

void LMEffectAudioUnit::processAudioChannelSamples(const float* input, int32_t n, float* output)
{
    if (!input || !output || n <= 0) {
        return;
    }
    std::lock_guard lock(renderMutex_);
    // Worked out on every call because the latency follows a parameter that may have changed since
    // the last block.
    const int32_t pad = latencyPadFrames(effectLatency());
    if (pad == 0) {
        longSamples(input, n, output);
        return;
    }
    const size_t total = static_cast<size_t>(n) + static_cast<size_t>(pad);
    // padOut_ is at least as long as padIn_, since this is the one place that grows padIn_, so
    // checking one size is enough.
    if (padIn_.size() < total) {
        padIn_.resize(total);
        padOut_.resize(total);
    }
    std::copy_n(input, n, padIn_.begin());
    // The zeros push the delayed end of the block out of the effect. They must be written each
    // time, as the buffer still holds samples from earlier calls.
    std::fill(padIn_.begin() + n, padIn_.begin() + static_cast<std::ptrdiff_t>(total), 0.0f);
    std::fill(padOut_.begin(), padOut_.begin() + static_cast<std::ptrdiff_t>(total), 0.0f);
    longSamples(padIn_.data(), static_cast<int32_t>(total), padOut_.data());
    // With n = 1000 and pad = 528, 1528 samples are processed and 528 to 1527 are returned.
    // audio_samples_ advances by all 1528.
    std::copy_n(padOut_.begin() + pad, n, output);
}

// Leaves latency in place: the output of a delaying effect comes late, and the caller has to allow
// for it.
void LMEffectAudioUnit::processAudioChannelLongSamples(const float* input, int32_t n, float* output)
{
    if (!input || !output || n <= 0) {
        return;
    }
    std::lock_guard lock(renderMutex_);
    longSamples(input, n, output);
}

void LMEffectAudioUnit::longSamples(const float* input, int32_t n, float* output)
{
    slice_.resize(kSliceFrames);
    for (int32_t done = 0; done < n; done += kSliceFrames) {
        const int32_t frames = std::min(kSliceFrames, n - done);
        // Cleared before each render because a failed one leaves the slice unwritten; these zeros
        // are then what the caller hears.
        std::fill(slice_.begin(), slice_.end(), 0.0f);
        processAudioChannelSliceSamples(input + done, frames, slice_.data());
        // Output is written after the slice's input has been read, which is what lets input and
        // output be the same buffer. 2500 samples run as 1024, 1024 and 452.
        std::copy_n(slice_.begin(), frames, output + done);
    }
}

void LMEffectAudioUnit::processAudioChannelSliceSamples(const float* input, int32_t n, float* output)
{
    if (n <= 0 || n > kSliceFrames) {
        return;
    }
    std::lock_guard lock(renderMutex_);
    // Counted before rendering, so the time line moves on by n even when the render fails or no
    // effect is loaded.
    audio_samples_ += n;
    const int err = effectUnit_ ? effectUnit_->render(input, output, n) : kNoUnit;
    if (err < 0) {
        qWarning("process err %d", n);
    }
}

// Moves the effect's state and time line forward by n samples without producing output.
void LMEffectAudioUnit::processSlientAudioChannelFrames(int32_t n)
{
    if (n <= 0) {
        return;
    }
    std::lock_guard lock(renderMutex_);
    silence_.assign(kSliceFrames, 0.0f);
    // Borrows the padding buffer as a place to discard output. The lock is held, and
    // processAudioChannelSamples() clears the part it uses, so nothing left here leaks into later
    // sound.
    std::vector<float>& dropped = padOut_;
    if (dropped.size() < static_cast<size_t>(kSliceFrames)) {
        dropped.resize(kSliceFrames);
    }
    for (int32_t done = 0; done < n; done += kSliceFrames) {
        const int32_t frames = std::min(kSliceFrames, n - done);
        processAudioChannelSliceSamples(silence_.data(), frames, dropped.data());
    }
}

// --- the graphic equaliser chain ---------------------------------------------------------

std::unique_ptr<LMEffectAudioArrayUnit> LMEffectAudioArrayUnit::effectAudioWithInfo(const QVariantMap& info)
{
    QVariantMap base;
    base.insert(QStringLiteral("name"), QStringLiteral("Parametric EQ"));
    base.insert(QStringLiteral("Q"), 0.0); // raised to the parameter's minimum, 0.1
    auto array = std::make_unique<LMEffectAudioArrayUnit>();
    // The map iterates in key order, which is text order: "100 Hz" is placed in the chain before
    // "80 Hz".
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
        const int64_t band = LMEffectAudioUnit::integerValueOfKey(it.key());
        const std::optional<double> gain = numberOf(it.value());
        // Band 0 filters out "name" and other keys without a leading number. Gains under 0.001 dB
        // are skipped, so flat bands cost no unit.
        if (band == 0 || !gain || std::fabs(static_cast<float>(*gain)) < 0.001f) {
            continue;
        }
        QVariantMap settings = base;
        settings.insert(QStringLiteral("Center Freq"), static_cast<double>(band));
        settings.insert(QStringLiteral("Gain"), static_cast<double>(static_cast<float>(*gain)));
        auto unit = std::make_unique<LMEffectAudioUnit>();
        unit->loadEffect(settings);
        // A band whose unit fails to load is left out, and the remaining bands still form the
        // chain.
        if (unit->isValid()) {
            array->effects_.push_back(std::move(unit));
        }
    }
    // A flat equaliser gives null just as a failed one does, so callers cannot tell the two apart.
    if (array->effects_.empty()) {
        return nullptr;
    }
    return array;
}

void LMEffectAudioArrayUnit::processAudioChannelSamples(const float* input, int32_t n, float* output)
{
    if (!input || !output || n <= 0) {
        return;
    }
    // The first unit reads the caller's input and later ones work in place on output, which the
    // units allow because they render into their own slice buffer first.
    const float* in = input;
    for (const auto& unit : effects_) {
        unit->processAudioChannelSamples(in, n, output);
        in = output;
    }
}
