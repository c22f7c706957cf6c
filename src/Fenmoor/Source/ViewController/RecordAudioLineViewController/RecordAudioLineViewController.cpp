#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"

#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

RecordAudioLineViewController::RecordAudioLineViewController(
    MusicLineBackView& view, MusicLineBackViewDelegate& clips)
    : view_(view)
    , clips_(clips)
    , region_(view.height())
    , recordingBackView_(new RecordingBackView(&view))
{
    view_.setIsRecordViewControl_(true);
    view_.setDelegate(&clips_);
    recordingBackView_->hide();
    timerRecordLine_.setInterval(kGrowIntervalMs);
    connect(&timerRecordLine_, &QTimer::timeout, this, &RecordAudioLineViewController::timerShowRecordView);
    placeRegion();
}

RecordAudioLineViewController::~RecordAudioLineViewController()
{
    timerRecordLine_.stop();
    delete recordingBackView_.data();
}

float RecordAudioLineViewController::playHeadX() const
{
    return delegate_ ? delegate_->getCurrentPointx() : 0.0f;
}

void RecordAudioLineViewController::placeRegion()
{
    if (!recordingBackView_) {
        return;
    }
    region_.setTrackHeight(view_.height());
    recordingBackView_->setGeometry(fm::toQt(region_.frame(), view_.height()).toRect());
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
    region_.stop(view_.height());
    placeRegion();
}

bool RecordAudioLineViewController::loadAudioItemFromPaths(const QStringList& paths, int x)
{
    return clips_.loadAudioItemFromPaths(paths, x);
}
