/*
 * Keeps the duration and the motion end as numbers beside the texts shown for them, and the two
 * fades as text alone. load has to come first, since the slider and field handlers clamp against
 * the limits it sets. A duration change resets the motion end, while a motion-end change leaves
 * the duration alone. writeInto hands the result back to a motion.
 */
#include "MotionTimingLogic.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Edit/Panel/NumericFieldRules.h"

#include <algorithm>

namespace panel = fm::panel;

QString MotionTimingLogic::timeText(double seconds)
{
    return panel::secondsText(seconds);
}

void MotionTimingLogic::load(const MotionItem& motion, double endCap)
{
    endCap_ = endCap;
    v_.durationMax = std::max(0.0, motion.dMaxDuration());
    // Lowering the minimum to a shorter maximum keeps the bounds of the clamp below in order: a
    // maximum of 0.3 gives the range 0.3 to 0.3, not 0.5 to 0.3.
    v_.durationMin = std::min(kShortestDuration, v_.durationMax);
    v_.duration = std::clamp(motion.dUIDuration(), v_.durationMin, v_.durationMax);
    v_.durationText = timeText(motion.dUIDuration());
    v_.fadeInText = timeText(motion.dUIFadeInDuration());
    v_.fadeOutText = timeText(motion.dUIFadeOutDuration());
    v_.endMax = std::max(0.0, std::min(motion.dUIDuration(), endCap_));
    v_.end = std::clamp(motion.dUIMotionEndAt(), 0.0, v_.endMax);
    v_.endText = timeText(motion.dUIMotionEndAt());
}

void MotionTimingLogic::durationChange(double seconds)
{
    v_.duration = std::clamp(seconds, v_.durationMin, v_.durationMax);
    v_.durationText = timeText(v_.duration);
    v_.endMax = std::min(v_.duration, endCap_);
    showEnd(v_.endMax);
}

void MotionTimingLogic::motionEndAtChange(double seconds)
{
    showEnd(std::clamp(seconds, 0.0, v_.endMax));
}

void MotionTimingLogic::showEnd(double seconds)
{
    v_.end = seconds;
    v_.endText = timeText(seconds);
}

bool MotionTimingLogic::textDidEndEditing(MotionTimeField field, const QString& text, const QString& saved)
{
    const bool allowed = panel::isSecondsTextAllowed(text);
    panel::TextFieldValueRange range;
    if (field == MotionTimeField::Duration) {
        range = {true, v_.durationMin, v_.durationMax};
    } else if (field == MotionTimeField::MotionEnd) {
        range = {true, 0.0, v_.endMax};
    }
    const panel::SecondsFieldEnd ended = panel::endSecondsField(text, range, saved);
    switch (field) {
    case MotionTimeField::FadeIn:
        v_.fadeInText = ended.text;
        break;
    case MotionTimeField::FadeOut:
        v_.fadeOutText = ended.text;
        break;
    case MotionTimeField::Duration:
        v_.durationText = ended.text;
        // A refused text comes back as the saved one, whose single decimal may be coarser than the
        // stored number, so the number stays untouched.
        if (allowed) {
            durationChange(ended.seconds);
        }
        break;
    case MotionTimeField::MotionEnd:
        v_.endText = ended.text;
        if (allowed) {
            // The printed text is rounded and can pass the limit: with endMax 3.27, "3.3S" reads
            // as 3.3 and is brought back to 3.27.
            v_.end = std::clamp(ended.seconds, 0.0, v_.endMax);
        }
        break;
    }
    return allowed;
}

QString MotionTimingLogic::text(MotionTimeField field) const
{
    switch (field) {
    case MotionTimeField::Duration:
        return v_.durationText;
    case MotionTimeField::FadeIn:
        return v_.fadeInText;
    case MotionTimeField::FadeOut:
        return v_.fadeOutText;
    case MotionTimeField::MotionEnd:
        return v_.endText;
    }
    return {};
}

void MotionTimingLogic::writeInto(MotionItem& motion) const
{
    motion.setDUIDuration(v_.duration);
    // The fades have no stored number, so they are read back from their one-decimal texts: a
    // loaded 0.25 shows as "0.2S" and is written as 0.2.
    motion.setDUIFadeInDuration(panel::valueOfText(v_.fadeInText, panel::kSecondsUnit));
    motion.setDUIFadeOutDuration(panel::valueOfText(v_.fadeOutText, panel::kSecondsUnit));
    motion.setDUIMotionEndAt(v_.end);
    motion.checkMotionInfo();
}
