#include "Fenmoor/Timeline/Common/EditorServices.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "platform/foundation/NotificationCenter.h"

bool confirmAndApply(Confirmation& ask, const QString& question, const std::function<void()>& apply)
{
    if (!ask.confirm(question)) {
        return false;
    }
    apply();
    return true;
}

bool applyMotionDurationToAllConfirmed(
    MotionItem& edited, bool isVideo, Confirmation& ask, const std::function<void()>& apply)
{
    // The others copy the edited clip's values, so they must be the panel's, confirmed or not.
    edited.checkMotionInfo();
    return confirmAndApply(ask, kAskApplyMotionDurationToAll + (isVideo ? kAskVideos : kAskPhotos), apply);
}

QVariantMap transitionThumbnailInfo(const QString& transitionName)
{
    return {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Transition")},
        {QStringLiteral("QuartzName"), transitionName}};
}

bool applyTransitionToAllConfirmed(TransitionItem& transition, Confirmation& ask, const void* panel,
    const std::function<QImage(const QVariantMap&)>& thumbnailWithInformation)
{
    return confirmAndApply(ask, kAskApplyTransitionToAll, [&] {
        transition.applyToAll();
        const QImage thumbnail
            = thumbnailWithInformation(transitionThumbnailInfo(transition.strTransitionName()));
        // Without a thumbnail the key is left out, and every clip keeps the one it has.
        QVariantMap info;
        if (!thumbnail.isNull()) {
            info.insert(kKeyTransitionThumbnail, thumbnail);
        }
        fm::NotificationCenter::defaultCenter().postNotification(
            kNotificationFlushTransitionThumbnails, panel, info);
    });
}
