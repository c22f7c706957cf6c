#pragma once
// EditWindow: what edit coordination needs of the main window: the chosen items of the
// tracks, the preview and the play area, the media panel, the Edit button, the
// timeline's layout and the change debounce. The main window implements it; tests use a
// fake.
//
// Threads: GUI thread only.

#include "platform/foundation/Archivable.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class IMusicItemView;
class PhotoLineItem;
class TextLineItem;

class EditWindow {
public:
    virtual ~EditWindow() = default;

    // Ends any text entry (a field being typed in gives the time display the focus).
    virtual void endTextEntry() = 0;
    // Pauses the preview when it plays.
    virtual void pausePreview() = 0;

    // --- the tracks' chosen items ---
    // The photo track's chosen block model: a SlideLineItem or a PhotoLineItem; null when none.
    virtual fm::ArchivablePtr getChoosePhotoTemplateData() = 0;
    // The chosen photo inside a slideshow-template block, null when none.
    virtual std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() = 0;
    virtual std::shared_ptr<TextLineItem> chooseTextItemData() = 0;
    // The time of the play head, seconds: the preview shows the frame of that time.
    virtual double playHeadTime() = 0;
    // The music track's chosen clip, else the voice-over track's; null when neither has one.
    virtual std::shared_ptr<IMusicItemView> chooseMusicItem() = 0;

    // The preview frame at a time, rendered off the GUI thread; `done` runs later on the
    // GUI thread (a null image when there is no frame).
    virtual void requestFrameAtTime(double seconds, std::function<void(const QImage&)> done) = 0;

    // --- the window's parts ---
    virtual void mediaPanelEndDisplaying() = 0; // the option panel host takes its place
    virtual void mediaPanelStartDisplaying() = 0;
    virtual void setPlayViewHidden(bool hidden) = 0;
    // The Edit button's image and tool tip: "EditImageDown.png" / "Stop Edit" while
    // editing, "EditImage.png" / "Edit" otherwise.
    virtual void setEditButton(const QString& imageName, const QString& toolTip) = 0;
    // Lays the tracks out again at the current zoom (changeSlideZoomValue:).
    virtual void changeSlideZoomValue() = 0;
    // The change debounce: the project is marked edited shortly after the last change.
    virtual void changeTheProject() = 0;
    // An open editor changed what the timeline or the preview shows (a title, a
    // thumbnail, a theme, a border or background): the tracks are drawn again at once
    // (laid out first when a length may have changed), and the preview shows the frame
    // at the play head again after the change debounce's quiet time. Marks nothing
    // edited by itself.
    enum class EditShows { Look, Lengths };
    virtual void showEdit(EditShows change) = 0;
    // The same debounce's refresh of the clip times and the preview after an editor's
    // report, marking nothing by itself: what the editor changed in the model marked it.
    virtual void refreshAfterEdit() = 0;
};
