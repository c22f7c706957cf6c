#pragma once
// ItemEditorDelegate: what the item editors report to the main window. The option panels
// report through their host, which relays each report unchanged; the motion and crop
// editor and the audio editor report directly. A template or motion goes up by name or
// dictionary only: the main window applies it to the item and restarts the panel
// (EditCoordinator). Every method does nothing unless the delegate answers it.
//
// Threads: GUI thread only.

#include <QString>
#include <QVariantMap>

#include <memory>

class SlideshowBGItem;

class ItemEditorDelegate {
public:
    virtual ~ItemEditorDelegate() = default;

    // --- from the option panels, through the host ---
    virtual void updatePhotoMotionDic(const QVariantMap& /*motion*/) { } // motion panel
    virtual void updatePhotoMotionMax() { } // motion panel
    virtual void updateTextMotionName(const QString& /*name*/) { } // text motion panel
    virtual void updateTransitionName(const QString& /*name*/) { } // transition panel
    virtual void filterDidChange() { } // filter panel
    virtual void updateSlideshowName(const QString& /*name*/) { } // slideshow panel
    // The block's border (slideshow panel) or its back colour or picture (background
    // panel) changed: the photos of the block take it for the preview.
    virtual void updateSlideshowBorder() { }
    // background panel: the background as the panel shows it, its mode, kind and colours
    // not yet written (they reach the item when editing ends), for the preview.
    virtual void updateSlideshowBackground(const std::shared_ptr<SlideshowBGItem>& /*shown*/) { }
    virtual void updatePhotoTextItem() { } // text-on-photo panel
    virtual void updateNormalTextItem() { } // text panel
    virtual void updateTemplateName(const QString& /*name*/) { } // template panel
    virtual void itemEditViewControllerWillEndEditting() { } // the host, ending

    // --- from the motion and crop editor ---
    virtual void didChangeToCustomStatus() { }
    virtual void previewMotionInMotionCrop() { }
    virtual void doneInMotionCrop() { }

    // --- from the audio editor and the panels ---
    virtual void changeTheProject() { }
    // The audio editor's Done: editing ends, as with the Edit button.
    virtual void audioEdit() { }
};
