#pragma once
// RecordAudioLineViewController: the voice-over track's own part. While a voice-over is
// being recorded, a red region (RecordingBackView) grows on the track from the play
// head's x at the start to where the play head is, every 0.1 s; it goes when the
// recording stops. The finished recording is handed to the track's clip controller as
// a new clip from the start x.
//
// The track's view is a MusicLineBackView marked as the voice-over track's (it takes
// "DragViewAudioItemPasteboard" clips and files); its clips and their layout belong to
// the clip controller given here, which is also the view's drop delegate.
//
// Threads: GUI thread only. The view, the clip controller and the delegate are not
// owned and must outlive this controller.

#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordingRegion.h"
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class TimelineTrackDelegate;

class RecordAudioLineViewController : public QObject, public VoiceoverTrack {
public:
    static constexpr int kGrowIntervalMs = 100;

    RecordAudioLineViewController(MusicLineBackView& view, MusicLineBackViewDelegate& clips);
    ~RecordAudioLineViewController() override;

    // The main window: the play head's x comes from it.
    TimelineTrackDelegate* delegate() const { return delegate_; }
    void setDelegate(TimelineTrackDelegate* delegate) { delegate_ = delegate; }

    void startRecordVoiceover() override;
    void stopRecordVoiceover() override;
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override;
    // The growing timer's tick.
    void timerShowRecordView();

    MusicLineBackView& view() const { return view_; }
    RecordingBackView* recordingBackView() const { return recordingBackView_; }
    const RecordingRegion& region() const { return region_; }
    bool isGrowing() const { return timerRecordLine_.isActive(); }

private:
    float playHeadX() const;
    void placeRegion();

    MusicLineBackView& view_;
    MusicLineBackViewDelegate& clips_;
    TimelineTrackDelegate* delegate_ = nullptr;
    RecordingRegion region_;
    QPointer<RecordingBackView> recordingBackView_;
    QTimer timerRecordLine_;
};
