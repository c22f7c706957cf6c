/*
 * Turns Qt drag events into calls on a track. Enter and move test the payload, and a move also
 * places the insert line; a drop clears the line, then moves the track's own clips or loads files
 * at the same computed x. showTrack points the delegate and the track at one object, and
 * trackWillGo lets go of both.
 */
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

MusicLineBackView::MusicLineBackView(QWidget* parent)
    : InsertLineBackView(EdgeRounding::Down, parent)
{
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Music track"));
}

MusicLineBackView::~MusicLineBackView()
{
    // The track may have been given another view since, so its back pointer is cleared only while
    // it still names this one.
    if (track_ && track_->musicLineBackView() == this) {
        track_->setMusicLineBackView(nullptr);
    }
}

void MusicLineBackView::showTrack(MusicLineViewController& track)
{
    // Must come before the new pointers are stored, since it deletes the ClipTrackView of the
    // previous track through clips_.
    trackWillGo();
    track_ = &track;
    setDelegate(&track);
    setIsRecordViewControl_(track.isRecordViewControl_());
    clips_ = new ClipTrackView(track, *this);
    track.setMusicLineBackView(this);
}

void MusicLineBackView::trackWillGo()
{
    if (!track_) {
        return;
    }
    // A different delegate, set through setDelegate, stays in place.
    if (delegate_ == track_) {
        delegate_ = nullptr;
    }
    delete clips_; // its clip widgets go with the next turn of the event loop
    clips_ = nullptr;
    track_ = nullptr;
}

void MusicLineBackView::setIsRecordViewControl_(bool recordView)
{
    logic_.setIsRecordViewControl_(recordView);
    setAccessibleName(recordView ? QStringLiteral("Voice-over track") : QStringLiteral("Music track"));
}

void MusicLineBackView::dragMusicItemsInsrtPointX(float x)
{
    if (delegate_) {
        delegate_->dragMusicItemsInsrtPointX(x);
    }
}

bool MusicLineBackView::loadAudioItemFromPaths(const QStringList& paths, int x)
{
    return delegate_ && delegate_->loadAudioItemFromPaths(paths, x);
}

void MusicLineBackView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && logic_.accepts(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MusicLineBackView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !logic_.accepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    // With the pointer at 100 and a grab offset of 30, the line stands at 70, where dropEvent will
    // put the clips.
    drawInsertLine(logic_.dropX(*event->mimeData(), float(event->position().x())));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MusicLineBackView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Comes before the payload test so that a refused drop also takes the line away.
    drawInsertLine(-1.0f);
    if (!data || !logic_.accepts(*data)) {
        event->ignore();
        return;
    }
    const float x = logic_.dropX(*data, float(event->position().x()));
    bool done = true;
    // Own clips win when a drag carries files as well. For files alone the grab offset is 0, so x
    // is the pointer's own position, cut to a whole number: 57.8 becomes 57.
    if (logic_.carriesOwnClips(*data)) {
        dragMusicItemsInsrtPointX(x);
    } else {
        done = loadAudioItemFromPaths(fm::drag::localFiles(*data), int(x));
    }
    event->setDropAction(Qt::CopyAction);
    if (done) {
        event->accept();
    } else {
        event->ignore();
    }
}
