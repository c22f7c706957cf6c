/*
 * Keeps the edited clip, its motion and a separate set of times in timing_. The times are loaded
 * from the motion by startEditting and reach it again only through writeInto, at a preview, before
 * the duration is applied to all, and in endEditting. startEditting does not write back the times
 * of an earlier clip, so endEditting has to come first. The selected title moves together with the
 * Save and Delete flags through select().
 */
#include "PhotoMotionPanelLogic.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

PhotoMotionPanelLogic::PhotoMotionPanelLogic(CustomKenBurns& lists)
    : lists_(lists)
{ }

bool PhotoMotionPanelLogic::hasTitle(const QString& title) const
{
    return title == kMotionCustomName || lists_.standardNames().contains(title)
        || lists_.userNames().contains(title);
}

void PhotoMotionPanelLogic::select(const QString& title, bool savable, bool deletable)
{
    selected_ = title;
    savable_ = savable;
    deletable_ = deletable;
}

void PhotoMotionPanelLogic::startEditting(const std::shared_ptr<PhotoLineItem>& clip)
{
    clip_ = clip;
    motion_ = clip ? clip->oMotionItem() : nullptr;
    // A clip without a motion counts as no clip, so isEditting() is false and the actions that
    // test clip_ do nothing.
    if (!motion_) {
        clip_.reset();
        return;
    }
    const bool video = clip_->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo;
    timing_.load(*motion_, video ? kVideoMotionEndCap : MotionTimingLogic::kNoCap);
    QString name = motion_->strMotionName();
    // A motion can carry a name that is in neither list, for example one whose user entry has been
    // deleted. It is shown as "Custom" and can then be saved under a name.
    if (!hasTitle(name)) {
        name = kMotionCustomName;
    }
    select(name, name == kMotionCustomName, lists_.userNames().contains(name));
}

void PhotoMotionPanelLogic::endEditting()
{
    // Written before the pointers are dropped, as afterwards the times have no motion to go to.
    // The selected title is kept; only its flags are cleared.
    if (motion_) {
        timing_.writeInto(*motion_);
    }
    clip_.reset();
    motion_.reset();
    savable_ = false;
    deletable_ = false;
}

bool PhotoMotionPanelLogic::maxOn() const
{
    const auto status = clip_ ? clip_->oMotionStatusItem() : nullptr;
    return status && !status->bSmall();
}

void PhotoMotionPanelLogic::becomeCustomMotion()
{
    if (clip_) {
        select(kMotionCustomName, true, false);
    }
}

void PhotoMotionPanelLogic::previewMotionInMotionCrop()
{
    if (motion_) {
        timing_.writeInto(*motion_);
    }
}

std::optional<QVariantMap> PhotoMotionPanelLogic::motionChange(const QString& title)
{
    if (!clip_) {
        return std::nullopt;
    }
    if (title == kMotionCustomName) {
        select(title, true, false);
        return QVariantMap {
            {QStringLiteral("Name"), kMotionCustomName}, {QStringLiteral("QuartzType"), kQuartzTypeMotion}};
    }
    select(title, false, lists_.userNames().contains(title));
    return lists_.recordForTitle(title);
}

std::optional<QVariantMap> PhotoMotionPanelLogic::saveMotion(const QString& typedName)
{
    if (!clip_ || typedName.isEmpty()) {
        return std::nullopt;
    }
    // The record is stored and selected under the unique name, which can differ from the typed
    // one.
    const QString name = lists_.uniqueName(typedName);
    QVariantMap record = clip_->motionRenderInfoDic();
    record.insert(QStringLiteral("Name"), name);
    record.insert(QStringLiteral("CustomVersion"), 1);
    if (!lists_.append(record)) {
        return std::nullopt; // not stored: the pop-up stays as it was
    }
    // Selected only after the list took the record: it is now a user motion, so it can be deleted
    // and needs no saving.
    select(name, false, true);
    return record;
}

std::optional<QVariantMap> PhotoMotionPanelLogic::deleteMotion()
{
    if (!clip_ || !lists_.removeFirstNamed(selected_)) {
        return std::nullopt;
    }
    select(kMotionCustomName, true, false);
    return QVariantMap {
        {QStringLiteral("QuartzType"), kQuartzTypeMotion}, {QStringLiteral("Name"), kMotionCustomName}};
}

bool PhotoMotionPanelLogic::maxChange(bool on)
{
    const auto status = clip_ ? clip_->oMotionStatusItem() : nullptr;
    if (!status) {
        return false;
    }
    // The model holds the opposite of the switch: Max on stores small = false.
    status->setBSmall(!on);
    return true;
}

bool PhotoMotionPanelLogic::applyMotionToAll(Confirmation& ask)
{
    if (!clip_) {
        return false;
    }
    // The action holds its own reference, so the clip stays alive and the same even if clip_ is
    // reset while the question is open.
    const std::shared_ptr<PhotoLineItem> clip = clip_;
    return confirmAndApply(ask, kAskApplyMotionToAll, [clip] { clip->applyMotionToAll(); });
}

bool PhotoMotionPanelLogic::applyMotionDurationToAll(Confirmation& ask)
{
    if (!clip_ || !motion_) {
        return false;
    }
    // Written before the question is asked, so this clip's motion takes the panel's times even
    // when the answer is no.
    timing_.writeInto(*motion_);
    const std::shared_ptr<PhotoLineItem> clip = clip_;
    return applyMotionDurationToAllConfirmed(*motion_,
        clip->enumPhotoLineType() != PhotoLineItem::kPhotoLinePhoto, ask,
        [clip] { clip->applyMotionDurationToAll(); });
}

bool PhotoMotionPanelLogic::applyMaxToAll(Confirmation& ask)
{
    if (!clip_) {
        return false;
    }
    const std::shared_ptr<PhotoLineItem> clip = clip_;
    return confirmAndApply(ask, kAskApplyMotionMaxToAll, [clip] { clip->applyMotionMaxToAll(); });
}
