#pragma once
// What the project store asks of and tells the application: the main window answers
// ProjectStoreDelegate, the tracks answer ProjectTrackSource. Both are called on the GUI
// thread only. Every delegate operation has a default, so a delegate answers only what
// it needs.

#include <QString>
#include <QVariantMap>

#include <functional>

class ProjectInfoItem;

// The four tracks as a save sees them.
class ProjectTrackSource {
public:
    virtual ~ProjectTrackSource() = default;
    // Puts the photo, text, music and voice-over tracks' items into the dictionary
    // ("ProjectData"), in this order, under their keys (each a QVariantList of the
    // track's archivable items; the keys are defined beside each track controller:
    // kAllPhotoTemplateItemsKey, kTextAryTextViewItemsKey, kAryMusicViewItemsKey,
    // kRecordAryMusicViewItemsKey). Called at the start of every save, while the busy
    // window is up and before anything is archived. The items are archived right after
    // on the same thread; their media files go into fm::SharedState's g_ProjectPath,
    // which names the save folder while they archive, through the coder's
    // ClipSaveContext (PhotoLineItem and SlideshowBGItem do this already; a music clip
    // puts its audio file with ClipSaveContext::of(coder)->putFile under its own name).
    virtual void saveAllDateIntoDic(QVariantMap& dictionary) = 0;
};

// The main window's side of the store.
class ProjectStoreDelegate {
public:
    virtual ~ProjectStoreDelegate() = default;

    // Before the open project is looked at for a save (another project opens or a new one
    // is made): end any editing, so that an open editor's values are in the model.
    virtual void finishEditing() { }
    // The window's edited mark. An edited project is saved before another project opens
    // or a new one is made; when that save fails, the switch does not happen.
    virtual bool isProjectEdited() const { return false; }
    // Before an edited project is saved for another to open: then(true) once the imports
    // under way have put their clips in the project, then(false) when that wait was
    // cancelled (nothing is saved, and the switch does not happen).
    virtual void whenImportsPlaced(std::function<void(bool placed)> then) { then(true); }
    // At the start of a save: write the length, output size, preview picture, auto-crop
    // flag and zoom into the open project's record.
    virtual void willSaveProject(ProjectInfoItem&) { }
    // A save ended. true: the project on disk holds what was archived, the edited mark
    // can go. false: the project on disk is as it was (the person has been told why);
    // the edited mark stays.
    virtual void didSaveProject(bool saved) { (void)saved; }

    // A new project was made and opened: fill its record (then updateCurrentProject).
    virtual void didCreateProject() { }
    // A project opens: apply its record (name, output size, auto-crop, zoom), then give
    // the tracks their data. `tracks` is null for a project that was never saved.
    virtual void willOpenProjectWith(const QVariantMap* tracks) { (void)tracks; }
    // Another project is about to open or a new one to be made; the open project has
    // already been saved when it was edited. Stop playback and editing, clear the tracks.
    virtual void willCloseProject() { }
    // The open project is about to be deleted: stop playback and editing, clear the
    // tracks without saving.
    virtual void willDeleteProject() { }
    // The open project got a new name in the list.
    virtual void didUpdateProjectName(const QString& name) { (void)name; }
    // New, open, save, delete and quit are refused while the store works (busy true);
    // the window disables those actions meanwhile.
    virtual void projectStoreBusyChanged(bool busy) { (void)busy; }
};
