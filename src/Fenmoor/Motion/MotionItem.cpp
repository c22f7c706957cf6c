/*
 * Keeps a motion's timing as two sets of numbers, the values as typed and the effective ones, and
 * derives one from the other. checkMotionInfo goes from typed to effective; standardize goes the
 * other way and needs the whole duration set beforehand. Merging another clip's timing and the
 * text-card presets each end in one of those two. Archives carry both sets, and reading settles
 * the maximum first because it bounds both durations.
 */
#include "Fenmoor/Motion/MotionItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// These strings are the archive format: with one of them changed, existing archives read as if
// that value were missing. MI_WholeDuration holds the effective duration and MI_FadeOutEndAt the
// effective motion end.
const QString kMotionType = QStringLiteral("MI_MotionType");
const QString kMotionName = QStringLiteral("MI_MotionName");
const QString kMaximumDuration = QStringLiteral("MI_MaximumDuration");
const QString kWholeDuration = QStringLiteral("MI_WholeDuration");
const QString kFadeInDuration = QStringLiteral("MI_FadeInDuration");
const QString kFadeOutDuration = QStringLiteral("MI_FadeOutDuration");
const QString kFadeOutEndAt = QStringLiteral("MI_FadeOutEndAt");
const QString kUIDuration = QStringLiteral("MI_UIDuration");
const QString kUIFadeInDuration = QStringLiteral("MI_UIFadeInDuration");
const QString kUIFadeOutDuration = QStringLiteral("MI_UIFadeOutDuration");
const QString kUIMotionEndAt = QStringLiteral("MI_UIMotionEndAt");

constexpr double kDefaultMaximum = fm::bounds::kLongestStill;
constexpr double kDefaultDuration = 5.0;
constexpr double kDefaultFade = 1.0;

// std::min(a, b) returns a unless b < a, and a comparison with NaN is false, so a NaN passed first
// would come straight out. Each typed value therefore goes through here before it is capped.
double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

MotionItem::MotionItem()
{
    dMaxDuration_ = kDefaultMaximum;
    dDuartion_ = kDefaultDuration;
    standardize();
}

MotionItem::MotionItem(fm::ArchiveDecoding)
{ }

// Reads dDuartion_, so the duration must be stored before the call: with 5 the fades become 1 and
// the motion end 5. The typed copies come last because they are taken from the fields just
// written.
void MotionItem::standardize()
{
    dFadeInDuration_ = kDefaultFade;
    dFadeOutDuration_ = kDefaultFade;
    dMotionEndAt_ = dDuartion_.load();
    dUIDuration_ = dDuartion_.load();
    dUIFadeInDuration_ = dFadeInDuration_.load();
    dUIFadeOutDuration_ = dFadeOutDuration_.load();
    dUIMotionEndAt_ = dMotionEndAt_.load();
}

void MotionItem::checkMotionInfo()
{
    // A NaN typed into a panel would otherwise survive every min() below and reach the
    // easing curve of the render controller.
    const double duration = finiteOrZero(dUIDuration_.load());
    // Each limit rests on the one before, so the order matters: the end lies within the duration,
    // the fade-in within the end, and the fade-out gets what the fade-in leaves. Typed duration 5,
    // end 4, fade-in 3 and fade-out 2 give an end of 4, a fade-in of 3 and a fade-out of min(2, 4
    // - 3) = 1.
    const double endAt = std::min(finiteOrZero(dUIMotionEndAt_.load()), duration);
    const double fadeIn = std::min(finiteOrZero(dUIFadeInDuration_.load()), endAt);
    const double fadeOut = std::min(finiteOrZero(dUIFadeOutDuration_.load()), endAt - fadeIn);
    dDuartion_ = duration;
    dMotionEndAt_ = endAt;
    dFadeInDuration_ = fadeIn;
    dFadeOutDuration_ = fadeOut;
}

// The duration comes from the other clip's effective value, but the end and the fades from its
// typed ones, which checkMotionInfo then caps to fit. From a clip of 30 into an item with maximum
// 20, both durations become 20 and a typed end of 25 is kept while the effective end is 20.
void MotionItem::mergeDurationFrom(const MotionItem& other)
{
    const double duration = std::min(other.dDuration(), dMaxDuration());
    dDuartion_ = duration;
    dUIDuration_ = duration;
    dUIMotionEndAt_ = other.dUIMotionEndAt();
    dUIFadeInDuration_ = other.dUIFadeInDuration();
    dUIFadeOutDuration_ = other.dUIFadeOutDuration();
    checkMotionInfo();
}

// Sets name and timing only; the positions of the scroll are set by the methods of the same names
// in MotionStatusItem.
void MotionItem::makeTextMotion(const QString& name)
{
    strMotionName_.set(name);
    dMaxDuration_ = kDefaultMaximum;
    dDuartion_ = kDefaultDuration;
    standardize();
}

void MotionItem::makeMotionUpToDown()
{
    makeTextMotion(kMotionUpToDown);
}

void MotionItem::makeMotionDownToUp()
{
    makeTextMotion(kMotionDownToUp);
}

QString MotionItem::description() const
{
    char text[512];
    // A double near its upper range prints over 300 digits with %.2f; snprintf then cuts the text
    // at the buffer's size and still terminates it.
    std::snprintf(text, sizeof text,
        "Max:%.2f   Duration:%.2f   UI_Duration:%.2f   FadeIn:%.2f   UI_FadeIn:%.2f   FadeOut:%.2f   "
        "UI_FadeOut:%.2f   EndAt:%.2f   UI_EndAt:%.2f",
        dMaxDuration(), dDuration(), dUIDuration(), dFadeInDuration(), dUIFadeInDuration(),
        dFadeOutDuration(), dUIFadeOutDuration(), dMotionEndAt(), dUIMotionEndAt());
    return QString::fromUtf8(text);
}

QString MotionItem::motionNameWithoutTemplateExtension(const QString& name)
{
    static const QString templateExtension = QStringLiteral(".qtz");
    // The strict size test keeps a name that is just ".qtz" from becoming empty. Case is ignored
    // and one extension is removed, so "Pan.QTZ" gives "Pan" and "a.qtz.qtz" gives "a.qtz".
    if (name.size() > templateExtension.size() && name.endsWith(templateExtension, Qt::CaseInsensitive)) {
        return name.left(name.size() - templateExtension.size());
    }
    return name;
}

void MotionItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeUInt32(coder, kMotionType, enumMotionType());
    model_coding::encodeStringIfSet(coder, kMotionName, strMotionName());
    coder.encodeDouble(kMaximumDuration, dMaxDuration());
    coder.encodeDouble(kWholeDuration, dDuration());
    coder.encodeDouble(kFadeInDuration, dFadeInDuration());
    coder.encodeDouble(kFadeOutDuration, dFadeOutDuration());
    coder.encodeDouble(kFadeOutEndAt, dMotionEndAt());
    coder.encodeDouble(kUIDuration, dUIDuration());
    coder.encodeDouble(kUIFadeInDuration, dUIFadeInDuration());
    coder.encodeDouble(kUIFadeOutDuration, dUIFadeOutDuration());
    coder.encodeDouble(kUIMotionEndAt, dUIMotionEndAt());
}

void MotionItem::holdToLongest(double longest)
{
    namespace bounds = fm::bounds;
    const bounds::Range kind {0.0, longest};
    dMaxDuration_ = bounds::within(dMaxDuration(), kind, longest, kMaximumDuration);
    // The maximum was settled just above, as it is the upper limit here. If it is 0, as after an
    // archive without one, `longest` limits the durations instead, so they are not forced to 0.
    const bounds::Range clip {0.0, dMaxDuration() > 0.0 ? dMaxDuration() : longest};
    dDuartion_ = bounds::within(dDuration(), clip, kDefaultDuration, kWholeDuration);
    dUIDuration_ = bounds::within(dUIDuration(), clip, kDefaultDuration, kUIDuration);
}

void MotionItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    // A damaged number gives the value of a new item, not 0: a show of NaN-long clips
    // would otherwise shrink to nothing without a word.
    const auto duration = [&coder](const QString& key, double fallback) {
        return bounds::decode(coder, key, bounds::kDuration, 0.0, fallback);
    };
    const auto span = [&coder](const QString& key, double fallback) {
        return bounds::decode(coder, key, bounds::kSpan, 0.0, fallback);
    };
    enumMotionType_ = model_coding::decodeUInt32(coder, kMotionType);
    strMotionName_.set(motionNameWithoutTemplateExtension(coder.decodeString(kMotionName)));
    dMaxDuration_ = duration(kMaximumDuration, kDefaultMaximum);
    // The duration slider ends at the maximum, and the other roads to a duration (a
    // duration applied to all, a video's length) stop there too. An archive without a
    // maximum keeps the durations it has.
    const double most = dMaxDuration() > 0.0 ? dMaxDuration() : bounds::kLongest;
    // The lower limit is held to the maximum too; a maximum below the usual shortest duration
    // would otherwise make a range whose low end lies above its high end.
    const bounds::Range clip {std::min(bounds::kDuration.lo, most), most};
    const auto clipDuration = [&coder, clip](const QString& key) {
        return bounds::decode(coder, key, clip, 0.0, kDefaultDuration);
    };
    dDuartion_ = clipDuration(kWholeDuration);
    // The fallbacks 1 and 5 for damaged spans repeat what standardize gives a new item, so they
    // must change together with kDefaultFade and kDefaultDuration.
    dFadeInDuration_ = span(kFadeInDuration, 1.0);
    dFadeOutDuration_ = span(kFadeOutDuration, 1.0);
    dMotionEndAt_ = span(kFadeOutEndAt, 5.0);
    dUIDuration_ = clipDuration(kUIDuration);
    dUIFadeInDuration_ = span(kUIFadeInDuration, 1.0);
    dUIFadeOutDuration_ = span(kUIFadeOutDuration, 1.0);
    dUIMotionEndAt_ = span(kUIMotionEndAt, 5.0);
}
