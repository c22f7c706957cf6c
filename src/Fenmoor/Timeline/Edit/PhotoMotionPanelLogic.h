#pragma once
// PhotoMotionPanelLogic: the motion panel of a photo or video clip, without widgets: the
// timing controls (MotionTimingLogic; a video's motion ends within its first 5 s), the
// pop-up of named motions (standard, the person's own, "Custom") with its selection and
// whether Save and Delete apply, the Max switch, and the three apply-to-all actions.
//
// A chosen, saved or deleted motion is not applied here: each returns the motion record
// the panel reports (updatePhotoMotionDic) for the main window to apply. The person's
// motions are kept by CustomKenBurns, which writes them at once.
//
// Every action of a panel that edits no clip does nothing (and reports nothing).
//
// Threads: GUI thread only. The clip is shared with its track while edited.

#include "Fenmoor/Timeline/Edit/CustomKenBurns.h"
#include "Fenmoor/Timeline/Edit/MotionTimingLogic.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class Confirmation;
class MotionItem;
class PhotoLineItem;

class PhotoMotionPanelLogic {
public:
    // A video's motion ends within its first seconds.
    static constexpr double kVideoMotionEndCap = 5.0;

    explicit PhotoMotionPanelLogic(CustomKenBurns& lists);

    // The pop-up's entries: standard names, then (after a separator) the person's, then
    // "Custom".
    const CustomKenBurns& lists() const { return lists_; }

    void startEditting(const std::shared_ptr<PhotoLineItem>& clip);
    // Reads the panel into the motion and forgets the clip.
    void endEditting();
    bool isEditting() const { return clip_ != nullptr; }
    const std::shared_ptr<PhotoLineItem>& clip() const { return clip_; }

    MotionTimingLogic& timing() { return timing_; }
    const MotionTimingLogic& timing() const { return timing_; }

    const QString& selectedTitle() const { return selected_; }
    bool bIsSavable() const { return savable_; }
    bool bIsDeletable() const { return deletable_; }
    // On: the clip's motion is not small.
    bool maxOn() const;

    // The frames were moved by hand in the motion editor.
    void becomeCustomMotion();
    // Before the motion editor plays the motion: the panel into the motion.
    void previewMotionInMotionCrop();
    // The pop-up's choice; the record to report.
    std::optional<QVariantMap> motionChange(const QString& title);
    // Save under the typed name (made unique); the record to report. Nothing, and the
    // panel as it was, when the settings cannot be written (lists().lastError()).
    std::optional<QVariantMap> saveMotion(const QString& typedName);
    // Delete the selected user motion; the record to report ({"QuartzType", "Name": "Custom"}).
    // Nothing when the settings cannot be written, as for saving.
    std::optional<QVariantMap> deleteMotion();
    // The Max switch; true when the clip changed (report updatePhotoMotionMax).
    bool maxChange(bool on);

    // The apply-to-all actions: asked through `ask`, done only on "OK". True when done.
    bool applyMotionToAll(Confirmation& ask);
    bool applyMotionDurationToAll(Confirmation& ask);
    bool applyMaxToAll(Confirmation& ask);

private:
    void select(const QString& title, bool savable, bool deletable);
    bool hasTitle(const QString& title) const;

    CustomKenBurns& lists_;
    std::shared_ptr<PhotoLineItem> clip_;
    std::shared_ptr<MotionItem> motion_;
    MotionTimingLogic timing_;
    QString selected_ = kMotionCustomName;
    bool savable_ = false;
    bool deletable_ = false;
};
