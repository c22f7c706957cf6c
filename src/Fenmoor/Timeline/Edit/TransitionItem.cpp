/*
 * Carries a transition's name, length and used flag between its fields, the project archive and
 * the other live items. Each constructor subscribes the item to three notifications, and each
 * apply-to-all method posts one of them with this item as the source. The receivers copy just the
 * value that belongs to that notification.
 */
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include "Fenmoor/Timeline/Common/ApplyToAll.h"
#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kName = QStringLiteral("TI_TransitionName");
const QString kDuration = QStringLiteral("TI_Duration");
const QString kBeUsed = QStringLiteral("TI_BeUsed");
} // namespace

TransitionItem::TransitionItem()
    : dDuration_(3.0)
    , bBeUsed_(true)
{
    startObserving();
}

// Leaves the length at 0 and the flag at false, unlike the fresh item's 3 s and true, until
// initWithCoder fills them.
TransitionItem::TransitionItem(fm::ArchiveDecoding)
{
    startObserving();
}

void TransitionItem::startObserving()
{
    // The handlers call plain setters, which post nothing, so an item that receives a value does
    // not send it on again.
    nameObserver_ = apply_to_all::observe(
        kNotificationTransitionApplyToAll, *this, [](TransitionItem& self, const TransitionItem& from) {
            self.setStrTransitionName(from.strTransitionName());
        });
    durationObserver_ = apply_to_all::observe(kNotificationTransitionDurationApplyToAll, *this,
        [](TransitionItem& self, const TransitionItem& from) { self.setDDuration(from.dDuration()); });
    beUsedObserver_ = apply_to_all::observe(kNotificationTransitionBeUsedApplyToAll, *this,
        [](TransitionItem& self, const TransitionItem& from) { self.setBBeUsed(from.bBeUsed()); });
}

// The finite test has to come before the clamp, because std::clamp hands NaN back unchanged.
// Infinity also gives 0, not the upper bound.
void TransitionItem::takeTemplateDuration(double seconds)
{
    // A template made by hand may ask for any length; the transition takes it within
    // what its panel makes, as a project reads it back.
    setDDuration(std::isfinite(seconds)
            ? std::clamp(seconds, fm::bounds::kTransition.lo, fm::bounds::kTransition.hi)
            : 0.0);
}

void TransitionItem::applyToAll() const
{
    apply_to_all::post(kNotificationTransitionApplyToAll, *this);
}

void TransitionItem::applyDurationToAll() const
{
    apply_to_all::post(kNotificationTransitionDurationApplyToAll, *this);
}

void TransitionItem::applyBeUsedToAll() const
{
    apply_to_all::post(kNotificationTransitionBeUsedApplyToAll, *this);
}

void TransitionItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeStringIfSet(coder, kName, strTransitionName());
    coder.encodeDouble(kDuration, dDuration());
    coder.encodeBool(kBeUsed, bBeUsed());
}

void TransitionItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    strTransitionName_.set(coder.decodeString(kName));
    // Bounded by the same kTransition range as a template's length.
    dDuration_ = fm::bounds::decode(coder, kDuration, fm::bounds::kTransition, 0.0, 0.0);
    bBeUsed_ = coder.decodeBool(kBeUsed);
}
