/*
 * Drives the red region with a timer. Each step changes region_ first and then calls placeRegion,
 * which carries the region's frame and attached state over to the widget. Starting attaches the
 * region and runs the timer, each tick widens it, and stopping ends the timer before detaching it.
 */
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"

#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"

RecordAudioLineViewController::RecordAudioLineViewController(MusicLineBackView& view)
    : region_(view.height())
    , recordingBackView_(new RecordingBackView(&view))
{
    setIsRecordViewControl_(true);
    view.showTrack(*this);
    recordingBackView_->hide();
    timerRecordLine_.setInterval(kGrowIntervalMs);
    QObject::connect(
        &timerRecordLine_, &QTimer::timeout, &timerRecordLine_, [this] { timerShowRecordView(); });
    placeRegion();
}

RecordAudioLineViewController::~RecordAudioLineViewController()
{
    timerRecordLine_.stop();
    // The widget is a child of the view, so it would outlive the track if it were not deleted
    // here. If the view went first, the QPointer is already null and the delete does nothing.
    delete recordingBackView_.data();
}

float RecordAudioLineViewController::playHeadX() const
{
    return getCurrentPointx();
}

double RecordAudioLineViewController::viewHeight() const
{
    return musicLineBackView() ? musicLineBackView()->height() : 0.0;
}

void RecordAudioLineViewController::placeRegion()
{
    if (!recordingBackView_) {
        return;
    }
    // The height is read anew on each call, so a resized track is followed from the next tick on.
    region_.setTrackHeight(viewHeight());
    recordingBackView_->setGeometry(fm::toQt(region_.frame(), viewHeight()).toRect());
    recordingBackView_->setVisible(region_.isAttached());
    if (region_.isAttached()) {
        recordingBackView_->raise();
    }
}

void RecordAudioLineViewController::startRecordVoiceover()
{
    region_.start(playHeadX());
    placeRegion();
    timerRecordLine_.stop();
    timerRecordLine_.start();
}

void RecordAudioLineViewController::timerShowRecordView()
{
    region_.grow(playHeadX());
    placeRegion();
}

void RecordAudioLineViewController::stopRecordVoiceover()
{
    timerRecordLine_.stop();
    region_.stop(viewHeight());
    placeRegion();
}

bool RecordAudioLineViewController::loadAudioItemFromPaths(const QStringList& paths, int x)
{
    return MusicLineViewController::loadAudioItemFromPaths(paths, x);
}
