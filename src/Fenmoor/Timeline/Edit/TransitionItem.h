#pragma once
// TransitionItem: the transition that leads into a clip or a slideshow-template block:
// the transition template's name, its length and whether it is played (when not, the
// clip's transition length counts as 0).
//
// Apply-to-all: every live TransitionItem, from its construction (fresh or read from an
// archive) to its destruction, observes "Notification_Transition_Apply_To_All" (name),
// "Notification_Transition_Duration_Apply_To_All" (duration) and
// "Notification_Transition_BeUsed_Apply_To_All" (used flag), and copies that value from
// another TransitionItem that posts it.
//
// Threads: written on the GUI thread, read by the serial work thread; the name is a
// Guarded string, the rest atomics. Apply-to-all runs on the GUI thread.
//
// Archive: "TI_" keys; missing keys read nil / 0 / false.
//
// Ownership: held by its clip or block through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>

#include <atomic>

inline const QString kNotificationTransitionApplyToAll
    = QStringLiteral("Notification_Transition_Apply_To_All");
inline const QString kNotificationTransitionDurationApplyToAll
    = QStringLiteral("Notification_Transition_Duration_Apply_To_All");
inline const QString kNotificationTransitionBeUsedApplyToAll
    = QStringLiteral("Notification_Transition_BeUsed_Apply_To_All");

class TransitionItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TransitionItem)
public:
    // No name, 3 s, used.
    TransitionItem();
    explicit TransitionItem(fm::ArchiveDecoding);
    ~TransitionItem() override = default;
    TransitionItem(const TransitionItem&) = delete;
    TransitionItem& operator=(const TransitionItem&) = delete;

    void applyToAll() const;
    void applyDurationToAll() const;
    void applyBeUsedToAll() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    QString strTransitionName() const { return strTransitionName_.get(); }
    void setStrTransitionName(const QString& v) { strTransitionName_.set(v); }
    double dDuration() const { return dDuration_.load(); }
    void setDDuration(double v) { dDuration_.store(v); }
    // A template's "BestDuration", held within the transition panel's range (a value
    // that is no number gives 0).
    void takeTemplateDuration(double seconds);
    bool bBeUsed() const { return bBeUsed_.load(); }
    void setBBeUsed(bool v) { bBeUsed_.store(v); }

private:
    void startObserving();

    fm::ModelGuarded<QString> strTransitionName_;
    fm::ModelValue<double> dDuration_ {0.0};
    fm::ModelValue<bool> bBeUsed_ {false};
    // Last, so they unregister before the fields above go.
    fm::ObserverToken nameObserver_;
    fm::ObserverToken durationObserver_;
    fm::ObserverToken beUsedObserver_;
};
FM_REGISTER_ARCHIVABLE(TransitionItem)
