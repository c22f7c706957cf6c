/*
 * Opens and closes the editors of the clip chosen on the timeline and carries the editors' reports
 * back to the clip and the window. editItem is the switch: startEditItem picks the editors by
 * chooseItemType_ and, except for an audio clip, remembers the clip in an oCurrent pointer;
 * stopEditItem ends the editors and empties those pointers. Most report handlers work on these
 * pointers and do nothing when the one they need is empty. Where a report swaps a template, the
 * order is look up, ask the clip whether it accepts, end the panel, apply, start the panel again.
 */
#include "Fenmoor/Shell/EditCoordinator.h"

#include "Fenmoor/Editors/ItemEditHost.h"
#include "Fenmoor/Editors/OptionStack.h"
#include "Fenmoor/Editors/PlayAreaEditors.h"
#include "Fenmoor/Shell/EditWindow.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

namespace {

// chooseItemTypeSettled receives these as plain numbers, so they must agree with what its caller
// sends; a negative kind means nothing is chosen.
enum ChosenKind : int32_t { kBlock = 0, kClip = 1, kPhotoInBlock = 2, kTextClip = 3, kAudioClip = 4 };

// These follow the render controller's type numbers, not ChosenKind's: 3 is a transition here but
// a text clip there.
constexpr int32_t kSlideshowTemplates = 0;
constexpr int32_t kTransitionTemplates = 3;
constexpr int32_t kTextTemplates = 4;

// The cast of an empty pointer is empty too, so callers need no null check of their own.
bool isTextCard(const std::shared_ptr<PhotoLineItem>& item)
{
    return std::dynamic_pointer_cast<PhotoLineItemText>(item) != nullptr;
}

} // namespace

// alive_ is a shared cell pointing back at this object. Frame requests hold it weakly, so a frame
// that arrives late can tell whether the coordinator still exists.
EditCoordinator::EditCoordinator(Parts parts)
    : parts_(std::move(parts))
    , alive_(std::make_shared<EditCoordinator*>(this))
{ }

EditCoordinator::~EditCoordinator()
{
    *alive_ = nullptr;
}

// --- window side ---

void EditCoordinator::editItem()
{
    parts_.window->endTextEntry();
    if (isEditing_) {
        stopEditItem();
    } else if (chooseItemType_ > -1) {
        parts_.window->pausePreview();
        startEditItem();
    } else if (parts_.asker) {
        parts_.asker->alert(kSelectClipToEditMessage);
    }
}

// An editor opens only when the window hands over an item of the expected type and, except for
// audio, the matching oCurrent pointer is empty. Otherwise the call changes nothing, so a running
// edit must go through stopEditItem before the next start.
void EditCoordinator::startEditItem()
{
    EditWindow& window = *parts_.window;
    bool opened = false;
    switch (chooseItemType_) {
    case kBlock:
        if (auto block = std::dynamic_pointer_cast<SlideLineItem>(window.getChoosePhotoTemplateData());
            block && !oCurrentSlideLineItem_) {
            // The media panel goes before an editor takes its place, the mirror of the order in
            // stopEditItem, so the two do not ask for height together.
            window.mediaPanelEndDisplaying();
            oCurrentSlideLineItem_ = block;
            parts_.host->startEdittingSlideLineItem(block);
            opened = true;
        }
        break;
    case kClip:
        if (auto item = std::dynamic_pointer_cast<PhotoLineItem>(window.getChoosePhotoTemplateData());
            item && !oCurrentPhotoLineItem_) {
            window.mediaPanelEndDisplaying();
            oCurrentPhotoLineItem_ = item;
            parts_.host->startEdittingPhotoLineItem(item);
            parts_.motionEditor->startEdittingMotionOn(item);
            opened = true;
        }
        break;
    // A photo inside a block shares oCurrentPhotoLineItem_ with a clip of the track, so the photo
    // reports below reach it as well; it opens on its crop instead of its motion.
    case kPhotoInBlock:
        if (auto item = window.getChoosePhotoItemViewData(); item && !oCurrentPhotoLineItem_) {
            window.mediaPanelEndDisplaying();
            oCurrentPhotoLineItem_ = item;
            parts_.host->startEdittingSlideshowPhoto(item);
            parts_.motionEditor->startEdittingCropOn(item);
            opened = true;
        }
        break;
    case kTextClip:
        if (auto clip = window.chooseTextItemData(); clip && !oCurrentTextLineItem_) {
            window.mediaPanelEndDisplaying();
            oCurrentTextLineItem_ = clip;
            parts_.host->startEdittingTextLineItem(clip);
            parts_.textEditor->startEdittingTextLineItem(clip);
            requestTextBackground();
            opened = true;
        }
        break;
    // The audio editor is given the clip directly and no oCurrent pointer is set, so the handlers
    // that test those pointers pass an audio edit by.
    case kAudioClip:
        if (auto clip = window.chooseMusicItem()) {
            window.mediaPanelEndDisplaying();
            parts_.audioEditor->startAudioEditWithItem(clip);
            opened = true;
        }
        break;
    default:
        break;
    }
    // When nothing opened, the edit button and the play view stay as they were.
    if (opened) {
        setIsEditing(true);
    }
}

void EditCoordinator::stopEditItem()
{
    parts_.host->endEditting();
    // Needs oCurrentSlideLineItem_ still set, so it comes before the pointers are emptied below.
    if (parts_.host->enumEditType() == ItemEditTypeSlideshow && oCurrentSlideLineItem_) {
        oCurrentSlideLineItem_->syncBorderAndBack();
    }
    // These calls do not ask which editor is open, so each must accept being ended without having
    // been started.
    parts_.motionEditor->endEditting();
    parts_.textEditor->endEditting();
    // Every editor in the media panel's place goes before the panel comes back: the two
    // shown at once, for a moment, would ask more height of the window than it has, and
    // it would grow by itself (and keep that height).
    parts_.audioEditor->endAudioEdit();
    parts_.window->mediaPanelStartDisplaying();
    // Emptied only after the editors have ended: a report raised while they close would find no
    // clip if this came first. The next startEditItem needs them empty.
    oCurrentPhotoLineItem_.reset();
    oCurrentSlideLineItem_.reset();
    oCurrentTextLineItem_.reset();
    setIsEditing(false);
}

void EditCoordinator::requestTextBackground()
{
    // The title is placed over the frame the preview shows at the play head, once it is
    // rendered.
    const std::shared_ptr<TextLineItem> clip = oCurrentTextLineItem_;
    textBackgroundTime_ = parts_.window->playHeadTime();
    parts_.window->requestFrameAtTime(
        textBackgroundTime_, [alive = std::weak_ptr<EditCoordinator*>(alive_), clip](const QImage& frame) {
            const std::shared_ptr<EditCoordinator*> self = alive.lock();
            // The frame is dropped if the coordinator is gone or another title, or none, is being
            // edited by now. The captured clip pointer keeps the clip alive, so a new title cannot
            // turn up at the same address and pass for it.
            if (self && *self && (*self)->oCurrentTextLineItem_ == clip) {
                (*self)->parts_.textEditor->updateBackgroundImage(frame);
            }
        });
}

void EditCoordinator::playHeadDidMove()
{
    // Compared with the time of the last request, so repeated reports of an unmoved play head do
    // not render the frame again.
    if (oCurrentTextLineItem_ && parts_.window->playHeadTime() != textBackgroundTime_) {
        requestTextBackground();
    }
}

void EditCoordinator::closeEditors()
{
    if (isEditing_) {
        stopEditItem();
    }
}

// An open edit follows the choice: going from a title (3) to an audio clip (4) closes the text
// editor and opens the audio editor, while -1 only closes. With no edit open, the kind is just
// stored for editItem.
void EditCoordinator::chooseItemTypeSettled(int32_t kind)
{
    chooseItemType_ = kind;
    if (isEditing_) {
        stopEditItem();
        if (kind >= 0) {
            startEditItem();
        }
    }
}

void EditCoordinator::setIsEditing(bool editing)
{
    // A block's and an audio clip's editors leave the play area free.
    const bool coversPlayArea = chooseItemType_ != kBlock && chooseItemType_ != kAudioClip;
    // On a stop the first operand is false, so the play view comes back whatever the kind is. That
    // matters because chooseItemTypeSettled stores the new kind before it stops the old edit.
    parts_.window->setPlayViewHidden(editing && coversPlayArea);
    isEditing_ = editing;
    if (editing) {
        parts_.window->setEditButton(QStringLiteral("EditImageDown.png"), QStringLiteral("Stop Edit"));
    } else {
        parts_.window->setEditButton(QStringLiteral("EditImage.png"), QStringLiteral("Edit"));
    }
}

void EditCoordinator::displaySizeDidChange(const QSizeF& size)
{
    // No picture has no size to place anything in.
    if (size.isEmpty()) {
        // QSizeF counts as empty once either side is zero or less, so 640 by 0 is dropped too.
        return;
    }
    parts_.host->updateDisplaySize(size);
    parts_.motionEditor->updateDisplaySize(size);
    parts_.textEditor->updateDisplaySize(size);
}

// Gives nothing without a render controller, so a caller that got a result may use the controller
// unchecked, as updateTransitionName does.
std::optional<QVariantMap> EditCoordinator::templateInformation(int32_t type, const QString& name) const
{
    return parts_.renderController ? parts_.renderController->informationOfQuartzType(type, name)
                                   : std::nullopt;
}

// --- the editors' reports ---

void EditCoordinator::updatePhotoMotionDic(const QVariantMap& motion)
{
    if (!oCurrentPhotoLineItem_) {
        return;
    }
    // The motion editor is ended before the clip's motion changes and started again afterwards, so
    // it takes up the new motion instead of going on with the old one.
    parts_.motionEditor->endEditting();
    oCurrentPhotoLineItem_->updateTheInfoDic(motion);
    parts_.motionEditor->startEdittingMotionOn(oCurrentPhotoLineItem_);
    parts_.motionEditor->becomeStandardMotion();
}

void EditCoordinator::updatePhotoMotionMax()
{
    parts_.motionEditor->updateCurrentMotion();
}

void EditCoordinator::updateTextMotionName(const QString& name)
{
    const auto card = std::dynamic_pointer_cast<PhotoLineItemText>(oCurrentPhotoLineItem_);
    if (!card) {
        return;
    }
    parts_.host->endEdittingTextMotion();
    parts_.motionEditor->endEditting();
    // A name that is neither of the two leaves the card's motion alone, though the panels are
    // still restarted.
    if (name == kMotionUpToDown) {
        card->makeMotionUpToDown();
    } else if (name == kMotionDownToUp) {
        card->makeMotionDownToUp();
    }
    parts_.host->startEdittingTextMotion(card);
    parts_.motionEditor->startEdittingMotionOn(card);
    parts_.motionEditor->becomeStandardMotion();
}

void EditCoordinator::updateTransitionName(const QString& name)
{
    const std::optional<QVariantMap> info = templateInformation(kTransitionTemplates, name);
    if (!info) {
        return;
    }
    const RenderController* catalogue = parts_.renderController.get();
    bool applied = false;
    if (oCurrentPhotoLineItem_ && oCurrentPhotoLineItem_->canAcceptInfoDic(*info)) {
        parts_.host->endEdittingTransition();
        oCurrentPhotoLineItem_->updateTheInfoDic(*info);
        parts_.host->startEdittingPhotoLineItemTransition(oCurrentPhotoLineItem_);
        // The thumbnail is drawn from the clip's own transition information, so it has to follow
        // updateTheInfoDic or it would show the previous transition.
        oCurrentPhotoLineItem_->updateTransitionThumbnail(
            catalogue->thumbnailWithInformation(oCurrentPhotoLineItem_->transitionRenderInfoDic()));
        applied = true;
    }
    if (oCurrentSlideLineItem_ && oCurrentSlideLineItem_->canAcceptInfoDic(*info)) {
        parts_.host->endEdittingTransition();
        oCurrentSlideLineItem_->updateTheInfoDic(*info);
        parts_.host->startEdittingSlideLineItemTransition(oCurrentSlideLineItem_);
        oCurrentSlideLineItem_->updateTransitionThumbnail(
            catalogue->thumbnailWithInformation(oCurrentSlideLineItem_->transitionRenderInfoDic()));
        applied = true;
    }
    if (applied) {
        parts_.window->showEdit(EditWindow::EditShows::Lengths); // a transition has its own length
    }
}

void EditCoordinator::filterDidChange()
{
    if (!oCurrentPhotoLineItem_) {
        return;
    }
    // A function type other than 0 refreshes the crop's picture, and only for images and videos; a
    // text card is passed over there. Type 0 refreshes the motion's picture for a text card too.
    if (parts_.motionEditor->enumEditFunctionType() != 0) {
        if (std::dynamic_pointer_cast<PhotoLineItemImage>(oCurrentPhotoLineItem_)
            || std::dynamic_pointer_cast<PhotoLineItemVideo>(oCurrentPhotoLineItem_)) {
            parts_.motionEditor->updateCropContentOf(oCurrentPhotoLineItem_);
        }
    } else {
        parts_.motionEditor->updateMotionContentOf(oCurrentPhotoLineItem_);
    }
}

void EditCoordinator::updateSlideshowName(const QString& name)
{
    if (!oCurrentSlideLineItem_) {
        return;
    }
    const std::optional<QVariantMap> info = templateInformation(kSlideshowTemplates, name);
    if (info && oCurrentSlideLineItem_->canAcceptInfoDic(*info)) {
        parts_.host->endEdittingSlideshow();
        // Another theme takes its own timing but not the person's border setting.
        const auto slideshow = oCurrentSlideLineItem_->oSlideshowItem();
        // Read before the theme is applied and put back after: with the border off, a theme that
        // turns it on is set to off again before syncBorderAndBack runs. This relies on
        // updateTheInfoDic changing the same slideshow item in place.
        const bool border = slideshow->bBorderEnable();
        oCurrentSlideLineItem_->updateTheInfoDic(*info);
        slideshow->setBBorderEnable(border);
        oCurrentSlideLineItem_->syncBorderAndBack();
        parts_.host->startEdittingSlideshow(oCurrentSlideLineItem_);
        parts_.window->showEdit(EditWindow::EditShows::Lengths); // the theme's slot duration
    }
}

void EditCoordinator::updateSlideshowBorder()
{
    if (oCurrentSlideLineItem_) {
        oCurrentSlideLineItem_->syncBorderAndBack();
        parts_.window->showEdit(EditWindow::EditShows::Look);
    }
}

void EditCoordinator::updatePhotoTextItem()
{
    if (isTextCard(oCurrentPhotoLineItem_)) {
        parts_.motionEditor->updateMotionContentOf(oCurrentPhotoLineItem_);
    }
}

void EditCoordinator::updateNormalTextItem()
{
    if (oCurrentTextLineItem_) {
        parts_.textEditor->updateTextContent();
        parts_.window->showEdit(EditWindow::EditShows::Look); // the clip's label on its track
    }
}

void EditCoordinator::updateTemplateName(const QString& name)
{
    if (!oCurrentTextLineItem_) {
        return;
    }
    const std::optional<QVariantMap> info = templateInformation(kTextTemplates, name);
    // A refused or unknown template leaves the panel open as it is, since it is ended only after
    // both tests.
    if (info && oCurrentTextLineItem_->canAcceptInfoDic(*info)) {
        parts_.host->endEdittingTemplate();
        oCurrentTextLineItem_->updateTheInfoDic(*info);
        parts_.host->startEdittingTemplate(oCurrentTextLineItem_);
        parts_.window->showEdit(EditWindow::EditShows::Look);
    }
}

void EditCoordinator::itemEditViewControllerWillEndEditting()
{
    // No template lookup has vouched for the controller here, so each use tests it.
    const RenderController* catalogue = parts_.renderController.get();
    if (oCurrentPhotoLineItem_ && catalogue) {
        oCurrentPhotoLineItem_->updateTransitionThumbnail(
            catalogue->thumbnailWithInformation(oCurrentPhotoLineItem_->transitionRenderInfoDic()));
    }
    if (oCurrentSlideLineItem_ && catalogue) {
        oCurrentSlideLineItem_->updateTransitionThumbnail(
            catalogue->thumbnailWithInformation(oCurrentSlideLineItem_->transitionRenderInfoDic()));
    }
    if (oCurrentPhotoLineItem_ || oCurrentSlideLineItem_ || oCurrentTextLineItem_) {
        parts_.window->changeSlideZoomValue();
    }
}

void EditCoordinator::didChangeToCustomStatus()
{
    if (!oCurrentPhotoLineItem_) {
        return;
    }
    // Only the type and the name are passed. Unlike in updatePhotoMotionDic, the motion editor
    // keeps running while the motion becomes a custom one.
    oCurrentPhotoLineItem_->updateTheInfoDic(
        {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Motion")},
            {QStringLiteral("Name"), QStringLiteral("Custom")}});
    parts_.host->becomeCustomMotion();
}

void EditCoordinator::previewMotionInMotionCrop()
{
    parts_.host->previewMotionInMotionCrop();
}

void EditCoordinator::doneInMotionCrop()
{
    // editItem is a switch, so this closes the editors only while an edit is open; it also ends a
    // text entry first.
    editItem();
}

void EditCoordinator::changeTheProject()
{
    // An editor's report (the audio editor as it closes) asks for the refresh; whether the
    // project changed is told by the model's own changes.
    parts_.window->refreshAfterEdit();
}

void EditCoordinator::audioEdit()
{
    // Without this test, a report arriving when no edit is open would make editItem start one.
    if (isEditing_) {
        editItem();
    }
}
