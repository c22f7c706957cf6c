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
    // The block's border (slideshow panel) or its background (background panel) changed:
    // the photos of the block take the border and back colour, and the preview shows it.
    virtual void updateSlideshowBorder() { }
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
