#pragma once
// TimelineTrackDelegate: what the tracks, the ruler and the play-head slider ask of the
// main window controller, which is their delegate and the only object that talks to all
// of them. Every message has a default body giving the answer a track gets when it has
// no delegate: 0, false, nothing done. A track holds its delegate without owning it.
//
// Threads: GUI thread only (work that ends elsewhere comes back by a queued call first).

#include <QString>
#include <QStringList>

#include <vector>

// The kind of the chosen timeline item, as chooseItemType reports it.
enum TimelineItemKind : int {
    kTimelineItemNone = -1,
    kTimelineItemSlideshowBlock = 0,
    kTimelineItemSingleBlock = 1,
    kTimelineItemCellInBlock = 2,
    kTimelineItemText = 3,
    kTimelineItemAudio = 4,
};

class TimelineTrackDelegate {
public:
    virtual ~TimelineTrackDelegate() = default;

    // The one time axis (the photo track's), in seconds and track x.
    virtual float getScalePixelForTime(float /*seconds*/) { return 0.0f; }
    virtual float getTimeForScalePixel(float /*x*/) { return 0.0f; }
    // The play head's x on the tracks, and the photo track's length in pixels.
    virtual float getCurrentPointx() { return 0.0f; }
    virtual float allSlideshowLength() { return 0.0f; }

    // After a layout: widen the timeline; the block end times for the ruler.
    virtual void flushTimeLineBackViewSize() { }
    virtual void flushDrawLine(const std::vector<float>& /*seconds*/) { }

    // The kind of the item just chosen (TimelineItemKind).
    virtual void chooseItemType(int /*kind*/) { }
    // The project changed (acted on after a quiet moment).
    virtual void changeTheProject() { }

    // Editing of the chosen item.
    virtual bool isEditing() { return false; }
    virtual void editISelectItem() { }
    virtual void deleteSelectItem() { }

    // Import progress: count items, one step each, the end; between steps, how far the
    // reading of a long file of the next step has come (0 to 1).
    virtual void startLoadPhoto(int /*count*/) { }
    virtual void finishOneItemAdd() { }
    virtual void itemAddProgress(double /*fraction*/) { }
    virtual void endLoadPhoto() { }
    // Files of an audio import that did not become clips, each "path: reason".
    virtual void audioFilesSkipped(const QStringList& /*reasons*/) { }
    // An audio import under way was placed, or dropped by a clear of its track
    // (pendingImports counts them).
    virtual void audioImportEnded() { }
    // After an import: the files that did not become blocks, each "path: reason".
    virtual void photoFilesSkipped(const QStringList& /*reasons*/) { }
    // Files added for what their data holds, which ends before their headers say, or is
    // damaged in stretches: a line each (fm::shorterThanSaidLine, fm::damagedRecordingLine).
    virtual void filesShorterThanSaid(const QStringList& /*lines*/) { }

    // The sound of video clips, carried by the hidden music track.
    virtual void addPhotoLineMusicItem(
        const QString& /*path*/, float /*audioLength*/, float /*startTime*/, float /*endTime*/)
    { }
    virtual void flushPhotoAudioPlay() { }

    // Preview and zoom.
    virtual void playVideoOnPixel(float /*x*/) { }
    virtual void changeSlideZoomValue(float /*value*/) { }
    virtual void flushPlayTime(float /*seconds*/) { }

    // The "import photos and videos" chooser.
    virtual void importPhotoAndVideo() { }
};
