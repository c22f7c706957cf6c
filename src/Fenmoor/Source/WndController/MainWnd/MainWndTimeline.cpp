// MainWndController: the timeline's side: the tracks' delegate, zoom, imports, delete,
// the output size, the hidden video-sound track and the voice-over button.

#include "MainWndController.h"

#include "platform/foundation/Log.h"

#include "ImportProgressWndController.h"

#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/Control/ChooserFolders.h"
#include "Fenmoor/Source/Control/FileChooser.h"
#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "platform/foundation/SharedState.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Runs fn on the GUI thread: at once when called there, else queued with the caller
// waiting (a blocking queued call to the thread itself would never return).
void onGuiThreadWaiting(QObject* context, const std::function<void()>& fn)
{
    if (QThread::currentThread() == context->thread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
    }
}

} // namespace

// --- the one time axis ---

float MainWndController::getScalePixelForTime(float seconds)
{
    return ports_.photo ? ports_.photo->getScalePixelForTime(seconds) : 0.0f;
}

float MainWndController::getTimeForScalePixel(float x)
{
    return ports_.photo ? ports_.photo->getTimeForScalePixel(x) : 0.0f;
}

float MainWndController::getCurrentPointx()
{
    return ports_.slider ? ports_.slider->playPixel_() : 0.0f;
}

float MainWndController::allSlideshowLength()
{
    return ports_.photo ? ports_.photo->getPhotoLinePixelLength() : 0.0f;
}

float MainWndController::getVideoLength()
{
    return ports_.photo ? ports_.photo->getPhotoLineTimeLength() : 0.0f;
}

void MainWndController::flushTimeLineBackViewSize()
{
    float w = 0.0f;
    if (ports_.photo) {
        w = std::max(w, ports_.photo->getPhotoLinePixelLength());
    }
    if (ports_.text) {
        w = std::max(w, ports_.text->getTextLinePixelLength());
    }
    if (ports_.music) {
        w = std::max(w, ports_.music->getAudioLinePixelLength());
    }
    if (ports_.voiceover) {
        w = std::max(w, ports_.voiceover->getAudioLinePixelLength());
    }
    int width = static_cast<int>(std::ceil(w)) + kTimelineExtra;
    width = std::max(width, scrollTimeLineView_->viewport()->width());
    timeLineView_->setFixedWidth(width);
    for (QWidget* child : timeLineView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->resize(width, child->height());
    }
}

void MainWndController::flushDrawLine(const std::vector<float>& seconds)
{
    if (ports_.ruler) {
        ports_.ruler->flushDrawLine(seconds);
    }
}

// --- selection and change debounces ---

void MainWndController::chooseItemType(int kind)
{
    chooseDebounce_.trigger(kind);
}

void MainWndController::applyChosenKind(int kind)
{
    chooseItemType__ = kind;
    edit_->chooseItemTypeSettled(kind);
}

void MainWndController::changeTheProject()
{
    reportChange(true);
}

void MainWndController::refreshAfterEdit()
{
    reportChange(false);
}

void MainWndController::reportChange(bool edit)
{
    stopPlay();
    if (edit && !openingPasses_ && quietPasses_ == 0) {
        personChanged_ = true;
    }
    changeDebounce_.trigger();
}

void MainWndController::projectDidChange()
{
    if (personChanged_) {
        personChanged_ = false;
        setWindowModified(true);
    }
    // The clip times taken again from their places are the tracks' own bookkeeping.
    const fm::ModelEdits::Quiet derived;
    if (ports_.text) {
        ports_.text->refreshTextItemTime();
    }
    if (ports_.music) {
        ports_.music->refreshMusicItemTime();
    }
    if (ports_.voiceover) {
        ports_.voiceover->refreshMusicItemTime();
    }
    playControl_->clearPlay();
    textPlayControl_->clearPlay();
    playVideoOnPixel(getCurrentPointx());
}

void MainWndController::showEdit(EditShows change)
{
    // Laid out at the zoom in force (lengths, marks) when lengths may have changed, and
    // drawn again: a title or a thumbnail changes no frame, so nothing else would paint it.
    if (change == EditShows::Lengths) {
        changeSlideZoomValue();
    }
    for (QWidget* track : {ports_.photo ? ports_.photo->view() : nullptr,
             ports_.text ? ports_.text->view() : nullptr, ports_.music ? ports_.music->view() : nullptr,
             ports_.voiceover ? ports_.voiceover->view() : nullptr}) {
        if (!track) {
            continue;
        }
        track->update();
        for (QWidget* item : track->findChildren<QWidget*>()) {
            item->update();
        }
    }
    // The preview at the play head, once the edits pause (projectDidChange).
    changeDebounce_.trigger();
}

bool MainWndController::isEditing()
{
    return edit_->isEditing();
}

void MainWndController::editISelectItem()
{
    edit_->editItem();
}

// --- zoom ---

void MainWndController::changeSlideZoomValue(float value)
{
    // The play head's time on the scale in force before the change.
    const float t = getTimeForScalePixel(getCurrentPointx());
    fm::SharedState::instance().g_TimeLineRate.store(value);
    if (ports_.photo) {
        ports_.photo->flushZoomValue();
    }
    if (ports_.slider) {
        ports_.slider->setPlayPixel_(getScalePixelForTime(t));
    }
    if (ports_.text) {
        ports_.text->flushZoomValue();
    }
    if (ports_.music) {
        ports_.music->flushZoomValue();
    }
    if (ports_.voiceover) {
        ports_.voiceover->flushZoomValue();
    }
    flushTimeLineBackViewSize();
}

void MainWndController::changeSlideZoomValue()
{
    // The same zoom again (after an editor closed): the layout follows the model's changes,
    // which marked the project when they were made, and is no change of its own.
    const fm::ModelEdits::Quiet derived;
    ++quietPasses_;
    changeSlideZoomValue(zoomSlidView_->floatValue_());
    --quietPasses_;
}

void MainWndController::turnTimelineWheel(const QWheelEvent& event)
{
    QScrollBar* bar = scrollTimeLineView_->horizontalScrollBar();
    const fm::look::TimelineWheelLogic::Action action = timelineWheel_.turn(
        {event.angleDelta(), event.pixelDelta(), (event.modifiers() & Qt::ControlModifier) != 0},
        {zoomSlidView_->floatValue_(), zoomSlidView_->minValue_(), zoomSlidView_->maxValue_()},
        QApplication::wheelScrollLines() * bar->singleStep());
    if (action.zoom) {
        zoomTimelineAround(*action.zoom, event.position().x());
    } else if (action.scrollBy != 0) {
        bar->setValue(bar->value() + action.scrollBy);
    }
}

void MainWndController::zoomTimelineAround(float zoom, double pointerX)
{
    // The pointer's place in the timeline and its time, on the scale in force before.
    QScrollBar* bar = scrollTimeLineView_->horizontalScrollBar();
    const double x = bar->value() + pointerX;
    const bool overTheShow = x <= allSlideshowLength();
    const float t = getTimeForScalePixel(static_cast<float>(x));
    // As the slider's own change: its value, then the window's zoom.
    zoomSlidView_->setFloatValue_(zoom);
    changeSlideZoomValue(zoomSlidView_->floatValue_());
    // The timeline was laid out at the new width; its time comes back under the pointer.
    if (overTheShow) {
        bar->setValue(static_cast<int>(std::lround(getScalePixelForTime(t) - pointerX)));
    }
}

// --- imports ---

void MainWndController::importPhotoAndVideo()
{
    if (!ports_.photo) {
        return;
    }
    using fm::ChooserFolders;
    const QStringList paths = services_.chooser->openFiles(fm::ChooserRequest {tr("Add Photos and Videos"),
        QStringLiteral("Select"), ChooserFolders::startFolder(ChooserFolders::Kind::Photos), {}, true});
    ChooserFolders::remember(ChooserFolders::Kind::Photos, paths);
    if (!paths.isEmpty()) {
        ports_.photo->loadTemplateFromPaths(paths, -1);
    }
}

void MainWndController::importAudioItem()
{
    if (!ports_.music) {
        return;
    }
    using fm::ChooserFolders;
    const QStringList paths = services_.chooser->openFiles(fm::ChooserRequest {tr("Add Music"),
        QStringLiteral("Select"), ChooserFolders::startFolder(ChooserFolders::Kind::Music), {}, true});
    ChooserFolders::remember(ChooserFolders::Kind::Music, paths);
    if (!paths.isEmpty() && !ports_.music->loadAudioItemFromPaths(paths, -1)) {
        services_.asker->alert(tr("The Music Cannot Be Added"),
            tr("Music is placed under the photos and videos: add photos or videos to the timeline first."));
    }
}

void MainWndController::startLoadPhoto(int count)
{
    onGuiThreadWaiting(this, [this, count] { importProgress_->startProgress(count); });
}

void MainWndController::finishOneItemAdd()
{
    onGuiThreadWaiting(this, [this] { importProgress_->finishOneItemAdd(); });
}

void MainWndController::itemAddProgress(double fraction)
{
    onGuiThreadWaiting(this, [this, fraction] { importProgress_->itemProgress(fraction); });
}

void MainWndController::endLoadPhoto()
{
    onGuiThreadWaiting(this, [this] { importProgress_->endProgress(); });
}

void MainWndController::photoFilesSkipped(const QStringList& reasons)
{
    if (reasons.isEmpty()) {
        return;
    }
    services_.asker->alert(reasons.size() == 1 ? tr("A File Was Not Added") : tr("Some Files Were Not Added"),
        reasons.join(QLatin1Char('\n')));
}

void MainWndController::audioFilesSkipped(const QStringList& reasons)
{
    // The same alert as a photo import's.
    photoFilesSkipped(reasons);
}

void MainWndController::filesShorterThanSaid(const QStringList& lines)
{
    if (lines.isEmpty()) {
        return;
    }
    services_.asker->alert(fm::shorterThanSaidTitle(int(lines.size())), lines.join(QLatin1Char('\n')));
}

void MainWndController::addText()
{
    if (ports_.text) {
        ports_.text->addTextHere();
    }
}

// --- delete: the first track that deletes wins ---

void MainWndController::deleteSelection()
{
    if (edit_->isEditing()) {
        stopEditItem();
    }
    if (ports_.photo && ports_.photo->deleteChosenItem()) {
        return;
    }
    if (ports_.text && ports_.text->deleteChosenItem()) {
        return;
    }
    if (ports_.music && ports_.music->deleteChosenItem()) {
        return;
    }
    if (ports_.voiceover) {
        ports_.voiceover->deleteChosenItem();
    }
}

// --- the hidden video-sound track ---

void MainWndController::addPhotoLineMusicItem(
    const QString& path, float audioLength, float startTime, float endTime)
{
    if (ports_.videoSound) {
        ports_.videoSound->addPhotoLineMusicItem(path, audioLength, startTime, endTime);
    }
}

void MainWndController::flushPhotoAudioPlay()
{
    if (!ports_.videoSound) {
        return;
    }
    // The hidden track is made again from the clips before every play and export.
    const fm::ModelEdits::Quiet derived;
    ports_.videoSound->clearAllData();
    if (ports_.photo) {
        ports_.photo->flushPhotoLineAudioItem();
    }
}

// --- seeking ---

void MainWndController::playVideoOnPixel(float x)
{
    if (isRecordingVoiceover()) {
        return;
    }
    playControl_->seekPlayTime(getTimeForScalePixel(x));
    if (edit_) {
        edit_->playHeadDidMove();
    }
}

// --- output size ---

void MainWndController::chooseExportSize(int index)
{
    if (index != 0) {
        const auto parsed = fm::OutputSizeMenuLogic::parseTitle(popExportSize_->itemText(index));
        if (!parsed) {
            popExportSize_->setCurrentIndex(sizeMenu_.selectedIndex());
            return;
        }
        const QSizeF previous = fm::SharedState::instance().g_exportSize.get();
        flushExportSize(QSizeF(*parsed));
        if (parsed->width() == static_cast<int>(previous.width())
            && parsed->height() == static_cast<int>(previous.height())) {
            return;
        }
        timerForInitExportSizeForPlay();
        return;
    }
    // The custom size sheet, begun on the window with the current size; its end applies
    // the size (Apply) or puts the menu back on the current one (Cancel).
    CustomExportSizeWndController& sheet = customExportSizeSheet();
    sheet.initExportInterface(fm::SharedState::instance().g_exportSize.get());
    sheet.open();
}

CustomExportSizeWndController& MainWndController::customExportSizeSheet()
{
    if (!customExportSizeWndController_) {
        customExportSizeWndController_ = new CustomExportSizeWndController(*services_.asker, this);
        connect(customExportSizeWndController_, &QDialog::finished, this, [this](int result) {
            exportSizeSheetDidEnd(result == CustomExportSizeWndController::kApplied,
                customExportSizeWndController_->getExportSize());
        });
    }
    return *customExportSizeWndController_;
}

void MainWndController::exportSizeSheetDidEnd(bool applied, const QSizeF& size)
{
    const QSizeF previous = fm::SharedState::instance().g_exportSize.get();
    flushExportSize(applied ? size : previous);
    // As with a preset: the same size again (or Cancel) leaves the project unchanged.
    if (applied && size.toSize() != previous.toSize()) {
        timerForInitExportSizeForPlay();
    }
}

void MainWndController::flushExportSize(const QSizeF& size)
{
    if (!(size.width() >= 1.0) || !(size.height() >= 1.0)) {
        return; // every aspect computation divides by it
    }
    fm::SharedState::instance().g_exportSize.set(size);
    displaySizeDidChange(size);
    const QStringList before = sizeMenu_.titles();
    const int index = sizeMenu_.flushExportSize(size);
    if (sizeMenu_.titles() != before) {
        const QSignalBlocker quiet(popExportSize_);
        popExportSize_->clear();
        popExportSize_->addItems(sizeMenu_.titles());
        fitOutputSizeMenu();
    }
    const QSignalBlocker quiet(popExportSize_);
    popExportSize_->setCurrentIndex(index);
}

void MainWndController::timerForInitExportSizeForPlay()
{
    QTimer::singleShot(kOutputSizeDelayMs, this, [this] { initExportSizeForPlay(); });
}

void MainWndController::initExportSizeForPlay()
{
    flushPlayViewFrame();
    changeTheProject();
    openingPasses_ = false;
}

// --- voice-over ---

void MainWndController::voiceoverRecordSet()
{
    if (voiceover_) {
        voiceover_->voiceoverRecordSet();
    }
}

void MainWndController::setProjectSoundMuted(bool muted)
{
    playControl_->setAudioMute(muted);
}

void MainWndController::setRecordButton(const QString& imageName, const QString& toolTip)
{
    btnVoiceoverRecord_->setIcon(QIcon(QPixmap::fromImage(fm::look::image(imageName, devicePixelRatioF()))));
    btnVoiceoverRecord_->setToolTip(toolTip);
}

void MainWndController::addRecordedAudio(const QString& path)
{
    // The media panel's recordings page takes it when that panel is in place; the file
    // stays in the recordings folder either way.
    if (mediaPanel_) {
        QMetaObject::invokeMethod(mediaPanel_, "loadReocrdAudio", Qt::DirectConnection, Q_ARG(QString, path));
    }
    qCInfo(fmLog).noquote() << QStringLiteral("Load Record Audio = %1").arg(path);
}

void MainWndController::loadRecordVideo(const QString& path)
{
    if (mediaPanel_) {
        QMetaObject::invokeMethod(mediaPanel_, "loadReocrdVideo", Qt::DirectConnection, Q_ARG(QString, path));
        QMetaObject::invokeMethod(
            mediaPanel_, "switchToMediaBrowserType", Qt::DirectConnection, Q_ARG(int, 2));
    }
    qCInfo(fmLog).noquote() << QStringLiteral(" Load Record Video %1 ").arg(path);
}

void MainWndController::videoRecordSet()
{
    if (voiceover_ && voiceover_->isRecordingVoiceover()) {
        voiceover_->stopAudioRecord();
    }
}
