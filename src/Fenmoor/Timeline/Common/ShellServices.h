#pragma once
// What the slideshow model and the preview clock need from the application shell: the
// main window as play-control delegate and frame source, the project store's save
// sequence, and the names they share. The shell implements these; tests use fakes.
//
// The shared globals (export size, converting flag, auto-crop, project folder, render
// controller) live in fm::SharedState, where scalars are atomics and the size and paths
// are Guarded, so the work thread never reads a half-written export size.
//
// Saving: the project store resets the save counters (SlideshowBGItem::prepareToSave and
// the clips' own), then archives "ProjectData" and "ProjectInfo" into the temporary save
// folder on the global queue. While that runs nothing may change the model: the store
// stops the preview, shows an application-modal busy dialog, and keeps model-changing
// jobs off the work thread until the archive is written; then postSaveProject().

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

inline const QString kProjectDataFileName = QStringLiteral("ProjectData");
inline const QString kProjectInfoFileName = QStringLiteral("ProjectInfo");
inline const QString kSavingProjectNotification = QStringLiteral("SavingProjectNotification");
inline const QString kNewProjectPathKey = QStringLiteral("NewProjectPath");
inline const QString kSkippedProjectFilesKey = QStringLiteral("SkippedProjectFiles");
inline const QString kMotionUpToDown = QStringLiteral("UpToDown");
inline const QString kMotionDownToUp = QStringLiteral("DownToUp");

// The preview clock's delegate (the main window).
class PlayControlDelegate {
public:
    virtual ~PlayControlDelegate() = default;
    // GUI thread, every tick and seek: seconds on the timeline.
    virtual void flushPlayTime(float seconds) = 0;
    // Preview: GUI thread, result ignored. Export: work thread, the composited frame
    // (text track over the picture) goes back to the exporter.
    virtual QImage flushPlayImage(const QImage& frame) = 0;
    // Export (work thread): the same with the frame handed over whole, so that the text
    // can be laid over it in place instead of over a copy of every frame.
    virtual QImage flushExportImage(QImage frame) { return flushPlayImage(frame); }
    // Export (work thread, in time order): what finishes the frame at `seconds` (the text
    // track over it), as a step of immutable values that any thread may run on the drawn
    // frame, several at once. Empty: the frame is drawn at once and finished through
    // flushExportImage on the work thread.
    virtual std::function<QImage(QImage)> exportFinishAtTime(float seconds)
    {
        (void)seconds;
        return {};
    }
};

// The main window's other services to the model and the exporter.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;
    // The exporter's frame source; called on the serial work thread.
    virtual QImage getVideoImageAtTime(double seconds) = 0;
    // The item editors closed: the edited block re-synchronises its photos.
    virtual void stopEditItem() = 0;
    // "UpToDown" or "DownToUp" for the selected text card; other names are ignored.
    virtual void updateTextMotionName(const QString& name) = 0;
};

// flushPlayTime's auto-stop: while playing, the preview stops within 0.1 s of the
// timeline's end; a timeline shorter than 0.1 s never stops by itself.
bool shouldStopPreviewAtTime(double seconds, double timelineLength);

// After the save folder has replaced the project's folder: posts
// "SavingProjectNotification" with {"NewProjectPath": folder} on the GUI thread (at once
// when called there), so every live clip and background points at its copy. `skipped`:
// the names of the files the save did not put in the folder (missing, or not what the
// clip needs), under "SkippedProjectFiles".
void postSaveProject(const QString& projectFolder, const QStringList& skipped = {});
