// MainWndController: the preview: the Play button, the clock's time and frame reports,
// the text overlay, the export's frame source and the play view's fit.

#include "MainWndController.h"

#include "PlayShowWidget.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/FrameComposite.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>

namespace {

// Play from the start when the play head is this close to the end.
constexpr float kRestartWithin = 0.2f;

} // namespace

bool MainWndController::isPlayingPreview() const
{
    return playControl_ && playControl_->playState() == PlayControl::kStatePlaying;
}

void MainWndController::playMovie()
{
    endTextEntry();
    if (isPlayingPreview()) {
        pausePlay();
        if (isRecordingVoiceover()) {
            voiceover_->stopAudioRecord();
        }
        return;
    }
    if (allSlideshowLength() < 1.0f) {
        return;
    }
    if (edit_->isEditing()) {
        stopEditItem();
    }
    flushPhotoAudioPlay();
    play();
}

void MainWndController::play()
{
    if (playControl_->playTime() >= getVideoLength() - kRestartWithin) {
        playControl_->seekPlayTime(0.0f);
    }
    fm::SharedState::instance().g_isPlaying.store(true);
    playControl_->play();
    btnPlay_->setIcon(QIcon(QPixmap::fromImage(fm::look::image(kPauseImage, devicePixelRatioF()))));
    btnPlay_->setToolTip(tr("Pause"));
}

void MainWndController::pausePlay()
{
    fm::SharedState::instance().g_isPlaying.store(false);
    playControl_->pause();
    btnPlay_->setIcon(QIcon(QPixmap::fromImage(fm::look::image(kPlayImage, devicePixelRatioF()))));
    btnPlay_->setToolTip(tr("Play"));
}

void MainWndController::stopPlay()
{
    if (isPlayingPreview()) {
        playMovie();
    }
}

void MainWndController::flushPlayTime(float seconds)
{
    if (fm::SharedState::instance().g_isConverting.load()) {
        return;
    }
    timeShowView_->setShowTime(seconds);
    if (ports_.slider) {
        ports_.slider->setPlayPixel_(getScalePixelForTime(seconds));
    }
    const double length = getVideoLength();
    if (isPlayingPreview() && shouldStopPreviewAtTime(seconds, length)) {
        playMovie();
    }
}

QImage MainWndController::flushPlayImage(const QImage& frame)
{
    // The preview's frames arrive on the GUI thread with the text already laid over them
    // on the work thread (PlayControl's frame overlay); the export asks on its own thread
    // and gets the text laid over here.
    if (QThread::currentThread() != thread() || fm::SharedState::instance().g_isConverting.load()) {
        return fm::compositeTextOverlay(
            frame, textPlayControl_->getImageForTextAtTime(playControl_->videoConvertedTime()));
    }
    playShowView_->setImageShow(frame);
    return frame;
}

QImage MainWndController::flushExportImage(QImage frame)
{
    return fm::compositeTextOverlay(
        std::move(frame), textPlayControl_->getImageForTextAtTime(playControl_->videoConvertedTime()));
}

QImage MainWndController::getVideoImageAtTime(double seconds)
{
    return playControl_->getVideoImageAtTime(seconds);
}

std::function<QImage(QImage)> MainWndController::exportFinishAtTime(float seconds)
{
    // The text's picture is described here, on the work thread; it is drawn over the
    // frame on the drawing thread.
    return [overlay = textPlayControl_->getImageForTextAtTime(seconds)](
               QImage frame) { return fm::compositeTextOverlay(std::move(frame), overlay); };
}

DeferredFrame MainWndController::getVideoFrameAtTime(double seconds)
{
    return playControl_->getVideoFrameAtTime(seconds);
}

void MainWndController::requestFrameAtTime(double seconds, std::function<void(const QImage&)> done)
{
    // Rendered on the work thread; the GUI thread hears of it by a queued call.
    std::shared_ptr<TimelineFrameRoad> road = playControl_->frameRoad();
    QPointer<MainWndController> self(this);
    OperationThreadQueue::share().addOperationWithBlock([road, self, seconds, done = std::move(done)] {
        QImage frame = road->frameAtTime(seconds);
        fm::dispatch::mainQueue([self, frame = std::move(frame), done] {
            if (self) {
                done(frame);
            }
        });
    });
}

void MainWndController::flushPlayViewFrame()
{
    const QSizeF output = fm::SharedState::instance().g_exportSize.get();
    const QRectF fitted = ToolControl::sizeMaxInSourceRect(QRectF(vPlayAreaBackView_->rect()), output);
    playShowView_->setGeometry(fitted.toRect());
}

void MainWndController::displaySizeDidChange(const QSizeF& size)
{
    edit_->displaySizeDidChange(size);
}

void MainWndController::stopEditItem()
{
    edit_->stopEditItem();
}

void MainWndController::updateTextMotionName(const QString& name)
{
    edit_->updateTextMotionName(name);
}

void MainWndController::endTextEntry()
{
    // Only a field being typed in gives its focus up (its editing ends, its value is
    // taken). A control the keyboard is on keeps it: Space on Play pauses what Space
    // started, and its ring stays where the person sees it.
    const QWidget* focused = focusWidget();
    if (focused && focused->testAttribute(Qt::WA_InputMethodEnabled)) {
        timeShowView_->setFocus(Qt::OtherFocusReason);
    }
}

// --- EditWindow: the tracks' chosen items and the window's parts ---

fm::ArchivablePtr MainWndController::getChoosePhotoTemplateData()
{
    return ports_.photo ? ports_.photo->getChoosePhotoTemplateData() : nullptr;
}

std::shared_ptr<PhotoLineItem> MainWndController::getChoosePhotoItemViewData()
{
    return ports_.photo ? ports_.photo->getChoosePhotoItemViewData() : nullptr;
}

std::shared_ptr<TextLineItem> MainWndController::chooseTextItemData()
{
    return ports_.text ? ports_.text->chooseTextItemData() : nullptr;
}

double MainWndController::playHeadTime()
{
    return playControl_->playTime();
}

double MainWndController::getChooseTextItemMiddleTime()
{
    return ports_.text ? ports_.text->getChooseTextItemMiddleTime() : 0.0;
}

std::shared_ptr<IMusicItemView> MainWndController::chooseMusicItem()
{
    std::shared_ptr<IMusicItemView> clip = ports_.music ? ports_.music->chooseMusicItem() : nullptr;
    if (!clip && ports_.voiceover) {
        clip = ports_.voiceover->chooseMusicItem();
    }
    return clip;
}

void MainWndController::mediaPanelEndDisplaying()
{
    if (mediaPanel_) {
        mediaPanel_->hide();
    }
    if (mediaPlaceholder_) {
        mediaPlaceholder_->hide();
    }
}

void MainWndController::mediaPanelStartDisplaying()
{
    if (mediaPanel_) {
        mediaPanel_->show();
    } else if (mediaPlaceholder_) {
        mediaPlaceholder_->show();
    }
}

void MainWndController::setPlayViewHidden(bool hidden)
{
    playShowView_->setHidden(hidden);
}

void MainWndController::setEditButton(const QString& imageName, const QString& toolTip)
{
    btnEdit_->setIcon(QIcon(QPixmap::fromImage(fm::look::image(imageName, devicePixelRatioF()))));
    btnEdit_->setToolTip(toolTip);
}

// --- the template library ---

void MainWndController::slideQuartzShow(bool show)
{
    enumQuartzPreviewType_ = 0;
    switchQuartzToWithAnimation(bIsQuartzVisible_);
    if (show != bIsQuartzVisible_) {
        bIsQuartzVisible_ = show;
        moveInOrOutQuartz();
    }
}

void MainWndController::transQuartzShow(bool show)
{
    enumQuartzPreviewType_ = 2;
    switchQuartzToWithAnimation(bIsQuartzVisible_);
    if (show != bIsQuartzVisible_) {
        bIsQuartzVisible_ = show;
        moveInOrOutQuartz();
    }
}

void MainWndController::textQuartzShow(bool show)
{
    enumQuartzPreviewType_ = 3;
    switchQuartzToWithAnimation(bIsQuartzVisible_);
    if (show != bIsQuartzVisible_) {
        bIsQuartzVisible_ = show;
        moveInOrOutQuartz();
    }
}

void MainWndController::switchQuartzToWithAnimation(bool animate)
{
    quartz_->showPageOfPreviewType(enumQuartzPreviewType_, animate);
}

void MainWndController::moveInOrOutQuartz()
{
    if (oViewsAnimation_) {
        oViewsAnimation_->stop();
        oViewsAnimation_->deleteLater();
        oViewsAnimation_ = nullptr;
    }
    auto* group = new QParallelAnimationGroup(this);
    const auto slide = [group](QWidget* view, const QRect& to) {
        auto* move = new QPropertyAnimation(view, "geometry", group);
        move->setDuration(kLibrarySlideMs);
        move->setStartValue(view->geometry());
        move->setEndValue(to);
        group->addAnimation(move);
    };
    slide(scrollTimeLineView_, timelineScrollFrame(bIsQuartzVisible_));
    slide(vQuartzPreviewBackView_, quartzFrame(bIsQuartzVisible_));
    // Out of the window the library is hidden, so Tab never takes the focus there.
    if (bIsQuartzVisible_) {
        vQuartzPreviewBackView_->show();
    }
    oViewsAnimation_ = group;
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        if (oViewsAnimation_ == group) {
            oViewsAnimation_ = nullptr;
            group->deleteLater();
            vQuartzPreviewBackView_->setVisible(bIsQuartzVisible_);
            // The row may have been resized while the slide ran.
            layoutTimelineRow();
            flushTimeLineBackViewSize();
        }
    });
    group->start();
}
