#pragma once
// MusicLineBackView: the background view of a music-type track (music or voice-over) and
// its drop target (rules in MusicLineBackLogic). While a drag moves over it, a red
// insert line stands at the drop x (InsertLineBackView); a drop of the track's own clips moves them there
// (dragMusicItemsInsrtPointX), a drop of files adds them as clips from there
// (loadAudioItemFromPaths). The track's clip views are its children.
//
// showTrack(track) makes the view a music-type track's background: the track becomes its
// delegate and gives it its voice-over flag, and the track's clips show as children of
// the view. Either of the two may go first: the other lets go of it.
//
// Threads: GUI thread only. The delegate and the track are not owned.

#include "Fenmoor/Source/View/BackgroundView/InsertLineBackView.h"
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackLogic.h"

#include <QStringList>

class ClipTrackView;
class MusicLineViewController;

class MusicLineBackView : public InsertLineBackView {
public:
    explicit MusicLineBackView(QWidget* parent = nullptr);
    ~MusicLineBackView() override;

    // Shows the track's clips and takes the track as delegate (see above).
    void showTrack(MusicLineViewController& track);
    MusicLineViewController* track() const { return track_; }
    ClipTrackView* clipTrackView() const { return clips_; }
    // The track is going: its clips leave the view, nothing is called on it any more.
    void trackWillGo();

    bool isRecordViewControl_() const { return logic_.isRecordViewControl_(); }
    void setIsRecordViewControl_(bool recordView);
    QString strDragKey_() const { return logic_.strDragKey_(); }
    MusicLineBackViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MusicLineBackViewDelegate* delegate) { delegate_ = delegate; }

    const MusicLineBackLogic& logic() const { return logic_; }

    // Without a delegate nothing moves and loading answers false.
    void dragMusicItemsInsrtPointX(float x);
    bool loadAudioItemFromPaths(const QStringList& paths, int x);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MusicLineBackLogic logic_;
    MusicLineBackViewDelegate* delegate_ = nullptr;
    MusicLineViewController* track_ = nullptr;
    ClipTrackView* clips_ = nullptr;
};
