#pragma once
// RecordAudioLineViewController: the voice-over track: a music-type track marked as the
// voice-over's (its clips are voice-over clips, its project key "RecordAryMusicViewItems")
// shown in its MusicLineBackView (which then takes "DragViewAudioItemPasteboard" clips and
// files). While a voice-over is being recorded, a red region (RecordingBackView) grows on
// the track from the play head's x at the start to where the play head is, every 0.1 s;
// it goes when the recording stops. The finished recording becomes a new clip from the
// start x.
//
// Threads: GUI thread only. The view and the delegate are not owned; either the view or
// the track may go first.

#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordingRegion.h"
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"

#include <QPointer>
#include <QTimer>

class RecordAudioLineViewController : public MusicLineViewController, public VoiceoverTrack {
public:
    static constexpr int kGrowIntervalMs = 100;

    // Shows the track in `view`.
    explicit RecordAudioLineViewController(MusicLineBackView& view);
    ~RecordAudioLineViewController() override;

    void startRecordVoiceover() override;
    void stopRecordVoiceover() override;
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override;
    // The growing timer's tick.
    void timerShowRecordView();

    MusicLineBackView* view() const { return musicLineBackView(); }
    RecordingBackView* recordingBackView() const { return recordingBackView_; }
    const RecordingRegion& region() const { return region_; }
    bool isGrowing() const { return timerRecordLine_.isActive(); }

private:
    float playHeadX() const;
    void placeRegion();

    double viewHeight() const;

    RecordingRegion region_;
    QPointer<RecordingBackView> recordingBackView_;
    QTimer timerRecordLine_;
};
