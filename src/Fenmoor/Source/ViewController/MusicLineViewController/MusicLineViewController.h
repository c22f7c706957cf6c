#pragma once
// MusicLineViewController: one music-type track of the timeline, a row of audio clips
// (MusicItemView) on the one time axis. Three run in the application:
// - the music track;
// - the voice-over track (isRecordViewControl_ true: its clips are voice-over clips, its
//   project key is "RecordAryMusicViewItems", its drag type "DragViewAudioItemPasteboard");
// - the hidden track that carries the sound of video clips: no view, no delegate; the
//   main window fills it (addPhotoLineMusicItem, clearAllData) and its clips keep the
//   times they are given.
// The preview and the export read the clips of all three through
// IMusicLineViewController::aryMusicItems.
//
// Import (loadAudioItemFromPaths): the files' lengths are probed and their own copies
// made on a worker (never on the GUI thread), then the clips are placed on the GUI
// thread one after the other from x (x < 0: after the last clip), each as long as its
// sound but never past the end of the photo track, and the track is laid out. Files
// without sound, shorter than 0.5 s, that cannot be copied or that would start at or
// past the photo track's end make no clip; they reach the delegate as
// audioFilesSkipped ("path: reason"). An import onto an empty photo track, or from an x
// at or past its end, answers false at once and copies nothing. Clearing or restoring
// the track drops the imports still running (their copies are removed). Imports under
// way are counted (pendingImports), so that a save or an export waits for their clips.
//
// Layout, zoom (clips at least 30 px wide), group moves, the reorder drop, selection
// (kind 4) and delete are the clip track's (ClipLineController); the end of a delete
// runs after the current event. The repeat count makes a clip that many passes of its
// trimmed part long, up to the next clip's start.
//
// The widget side: the track's background view (MusicLineBackView::showTrack) shows the
// clips and is the drop target, calling the track as its MusicLineBackViewDelegate; the
// voice-over flag set on the track passes on to it. (A ClipTrackView over any QWidget
// shows the clips as well.)
//
// Threads: GUI thread only (readAllDateFromDic and clearAllData hop there; the import's
// file work runs on a worker of its own). Ownership: owns its clips; the delegate and the
// host are not owned; the track must outlive its view.

#include "MusicItemView.h"

#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipLineController.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

inline const QString kAryMusicViewItemsKey = QStringLiteral("AryMusicViewItems");
inline const QString kRecordAryMusicViewItemsKey = QStringLiteral("RecordAryMusicViewItems");

class MusicLineViewController : public ClipLineController,
                                public MusicItemDelegate,
                                public MusicLineBackViewDelegate,
                                public IMusicLineViewController {
public:
    // Clips are at least this wide after a zoom.
    static constexpr double kLeastZoomWidth = 30;

    MusicLineViewController();
    ~MusicLineViewController() override;

    // --- the voice-over flag ---
    bool isRecordViewControl_() const { return isRecordViewControl_v; }
    // Passed on to the background view.
    void setIsRecordViewControl_(bool voiceOver);
    // "RecordAryMusicViewItems" for the voice-over track, else "AryMusicViewItems".
    QString saveKey() const;

    // The background view showing the track (set by MusicLineBackView::showTrack); none for
    // the hidden track.
    MusicLineBackView* musicLineBackView() const { return musicLineBackView_; }
    void setMusicLineBackView(MusicLineBackView* view) { musicLineBackView_ = view; }

    // --- the clips ---
    std::vector<std::shared_ptr<MusicItemView>> musicItems() const;
    std::vector<std::shared_ptr<IMusicItemView>> aryMusicItems() const override;
    // The chosen clip when exactly one is chosen (for the audio editor).
    std::shared_ptr<MusicItemView> chooseMusicItem() const;
    float getAudioLinePixelLength() const { return getLinePixelLength(); }

    // --- import and drops ---
    // True when an import started (its clips arrive later on the GUI thread).
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override;
    // Imports started for the open project and not yet placed; the delegate hears
    // audioImportEnded as each is placed, and when a clear drops those left.
    int pendingImports() const { return pendingImports_; }
    void dragMusicItemsInsrtPointX(float x) override { dragItemsInsrtPointX(x); }

    // --- layout ---
    void refreshMusictemPoint() { refreshItemPoint(); }
    void refreshMusicItemTime() { refreshItemTime(); }

    // --- the hidden track ---
    // Appends a clip playing `path` (a video file, not linked) from 0 to audioLength at
    // start ... end on the timeline.
    void addPhotoLineMusicItem(const QString& path, float audioLength, float startTime, float endTime);

    // --- project ---
    void saveAllDateIntoDic(QVariantMap& dictionary) const;
    void readAllDateFromDic(const QVariantMap& dictionary);

    // --- what the clips ask (MusicItemDelegate) ---
    int getItemIndexNum(const MusicItemView* clip) override { return indexOfItem(clip); }
    void flushAudioLengthFor(MusicItemView* clip, int count) override;

protected:
    int chosenKind() const override { return kTimelineItemAudio; }
    double leastZoomWidth() const override { return kLeastZoomWidth; }
    bool defersDeleteTail() const override { return true; }
    void trackWillClear() override;
    // The clips are drawn cut at the photo track's end, where the movie stops (after a
    // theme or a delete made the show shorter than the music).
    void framesDidChange() override;

private:
    struct ImportRun;
    float resolveImportX(int x) const;
    void placeImport(ImportRun& run);
    void adopt(MusicItemView& clip);

    bool isRecordViewControl_v = false;
    QPointer<MusicLineBackView> musicLineBackView_;
    int pendingImports_ = 0;
    // Imports started before the last clear belong to another project.
    quint64 importGeneration_ = 0;
    std::shared_ptr<std::atomic<bool>> importCancel_ = std::make_shared<std::atomic<bool>>(false);
};
