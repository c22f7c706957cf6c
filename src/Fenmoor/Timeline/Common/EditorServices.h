#pragma once
// What the model, the motion preview and the audio preview player need from the item
// editors, and the editors' apply-to-all confirmations.
//
// The editors are widgets and implement the delegates and the Confirmation (a
// QMessageBox with "OK" and "Cancel"); the confirmation sequences are written here once
// so that every panel asks the same question at the same moment, and tests drive them
// with a fake.
//
// Threads: everything here runs on the GUI thread.

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>

class MotionItem;
class TransitionItem;

inline const QString kAskApplyMotionToAll = QStringLiteral("Would you like to apply the motion to all?");
inline const QString kAskApplyMotionDurationToAll
    = QStringLiteral("Would you like to apply the motion duration to all ");
inline const QString kAskPhotos = QStringLiteral("photos?");
inline const QString kAskVideos = QStringLiteral("videos?");
inline const QString kAskApplyMotionMaxToAll
    = QStringLiteral("Would you like to apply the motion max to all?");
inline const QString kAskApplyTransitionToAll
    = QStringLiteral("Would you like to apply the transition to all?");
inline const QString kNotificationFlushTransitionThumbnails
    = QStringLiteral("Notification_Flush_Transition_Thumbnails");
inline const QString kKeyTransitionThumbnail = QStringLiteral("Key_Transition_Thumbnail");

// The motion and crop editor, as delegate of its motion preview (0.02 s ticks).
class PreviewMotionControlDelegate {
public:
    virtual ~PreviewMotionControlDelegate() = default;
    virtual void showPlayImage(const QImage& frame) = 0;
    // Sent once when the preview reaches its end (not again after an early stop).
    virtual void previewTheMotionEnd() = 0;
};

// The audio editor, as delegate of the player it owns for one clip.
class AudioPlayControlDelegate {
public:
    virtual ~AudioPlayControlDelegate() = default;
    virtual void playTimeForAudio(double position, double audioLength) = 0;
    virtual void playEndForAudio() = 0;
};

// A yes/no question to the user: true for "OK", false for "Cancel".
class Confirmation {
public:
    virtual ~Confirmation() = default;
    virtual bool confirm(const QString& question) = 0;
};

// Asks `question`; on "OK" runs `apply`. Returns whether it was applied.
bool confirmAndApply(Confirmation& ask, const QString& question, const std::function<void()>& apply);

// The motion panel's duration-to-all: takes the panel's values into the edited motion
// first (checkMotionInfo), then asks about photos or videos; "OK" runs `apply` (the
// clip's applyMotionDurationToAll). Cancel leaves the other clips alone.
bool applyMotionDurationToAllConfirmed(
    MotionItem& edited, bool isVideo, Confirmation& ask, const std::function<void()>& apply);

// {"QuartzType": "QuartzType_Transition", "QuartzName": name}.
QVariantMap transitionThumbnailInfo(const QString& transitionName);

// The transition panel's apply-to-all: asks; on "OK" applies the transition's name to
// every other transition, renders its thumbnail with `thumbnailWithInformation` and
// posts "Notification_Flush_Transition_Thumbnails" with `panel` as object and
// {"Key_Transition_Thumbnail": image}, without the key when there is no thumbnail.
bool applyTransitionToAllConfirmed(TransitionItem& transition, Confirmation& ask, const void* panel,
    const std::function<QImage(const QVariantMap&)>& thumbnailWithInformation);
