#pragma once
// EditCoordinator: the main window's side of editing. Edit toggles the editors of the
// chosen item's kind (0 a slideshow block, 1 a clip, 2 a photo inside a block, 3 a text
// clip, 4 a music or voice-over clip; -1 nothing): the option panel host, with the
// motion and crop editor for clips and photos in blocks, the text editor for text clips,
// and the audio editor for audio clips. It is also the editors' delegate: a template or
// motion chosen in a panel is looked up in the catalogue and applied to the edited item
// only when the item accepts it, and then the panel is reopened on the changed item.
//
// Editing is on only when an editor opened: a track with no item for the chosen kind
// leaves everything as it was, and there is no audio editor without a clip. Closing
// ends the host (a slideshow block then brings its border and background in line),
// the play-area editors, brings the media panel back and forgets the edited items.
//
// The text editor shows the title over the frame the preview shows at the play head,
// asked for as it opens and again whenever the play head moves while it is open.
//
// Every edit shows at once (EditWindow::showEdit): a title typed, a transition chosen
// (its thumbnail is made then, not when editing ends), a theme chosen (the block keeps
// its border setting), a border or background changed (the block's photos take the
// border and back colour).
//
// The main window calls editItem() from its Edit button, chooseItemTypeSettled() when
// its selection debounce settles, displaySizeDidChange() when the play view changes
// size, and closeEditors() before it plays, exports, saves or switches projects.
//
// Threads: GUI thread only. Ownership: the window, host, editors and asker are not
// owned and must outlive it; edited items are shared with their tracks.

#include "Fenmoor/Editors/ItemEditorDelegate.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class AudioClipEditor;
class EditWindow;
class ItemEditHost;
class MotionCropEditor;
class PhotoLineItem;
class RenderController;
class SlideLineItem;
class TextLineItem;
class TextPlacementEditor;

namespace fm {
class Asker;
}

inline const QString kSelectClipToEditMessage = QStringLiteral("Please select a clip to edit.");

class EditCoordinator : public ItemEditorDelegate {
public:
    struct Parts {
        EditWindow* window = nullptr;
        ItemEditHost* host = nullptr;
        MotionCropEditor* motionEditor = nullptr;
        TextPlacementEditor* textEditor = nullptr;
        AudioClipEditor* audioEditor = nullptr;
        fm::Asker* asker = nullptr;
        std::shared_ptr<const RenderController> renderController;
    };

    explicit EditCoordinator(Parts parts);
    ~EditCoordinator() override;

    // --- window side ---
    // The Edit button: closes the editors when open, else opens them for the chosen kind
    // (pausing the preview), or says "Please select a clip to edit." when nothing is chosen.
    void editItem();
    void startEditItem();
    void stopEditItem();
    // Closes the editors when they are open.
    void closeEditors();
    // The chosen kind, as the selection debounce settles: stored; open editors follow it.
    void chooseItemTypeSettled(int32_t kind);
    int32_t chooseItemType() const { return chooseItemType_; }
    bool isEditing() const { return isEditing_; }
    // The play head moved: the text editor shows the frame at its new time.
    void playHeadDidMove();
    // Passed on to the host, the motion and crop editor and the text editor, unless empty.
    void displaySizeDidChange(const QSizeF& size);

    const std::shared_ptr<PhotoLineItem>& oCurrentPhotoLineItem() const { return oCurrentPhotoLineItem_; }
    const std::shared_ptr<SlideLineItem>& oCurrentSlideLineItem() const { return oCurrentSlideLineItem_; }
    const std::shared_ptr<TextLineItem>& oCurrentTextLineItem() const { return oCurrentTextLineItem_; }

    // --- ItemEditorDelegate ---
    void updatePhotoMotionDic(const QVariantMap& motion) override;
    void updatePhotoMotionMax() override;
    void updateTextMotionName(const QString& name) override;
    void updateTransitionName(const QString& name) override;
    void filterDidChange() override;
    void updateSlideshowName(const QString& name) override;
    void updateSlideshowBorder() override;
    void updatePhotoTextItem() override;
    void updateNormalTextItem() override;
    void updateTemplateName(const QString& name) override;
    void itemEditViewControllerWillEndEditting() override;
    void didChangeToCustomStatus() override;
    void previewMotionInMotionCrop() override;
    void doneInMotionCrop() override;
    void changeTheProject() override;
    void audioEdit() override;

private:
    void setIsEditing(bool editing);
    // Asks for the frame at the play head behind the edited title.
    void requestTextBackground();
    // The catalogue's dictionary of a template of that type, or none.
    std::optional<QVariantMap> templateInformation(int32_t type, const QString& name) const;

    Parts parts_;
    int32_t chooseItemType_ = -1;
    bool isEditing_ = false;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    std::shared_ptr<SlideLineItem> oCurrentSlideLineItem_;
    std::shared_ptr<TextLineItem> oCurrentTextLineItem_;
    double textBackgroundTime_ = 0; // the play head's time of the title's frame
    // Lets a late preview frame find the text editor only while this lives.
    std::shared_ptr<EditCoordinator*> alive_;
};
