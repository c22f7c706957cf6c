// MainWndController: the project side (create, save, open, close of a project) and the
// way out (the close prompt for closing, Quit and the session's end).

#include "MainWndController.h"
#include "platform/foundation/Log.h"

#include "ImportProgressWndController.h"
#include "ImportWaitWndController.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "QuorvinARecord/audio/BuildInAudioRecord.h"
#include "platform/foundation/SharedState.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace {

// How long a quit waits for a voice-over file to be finished.
constexpr int kRecordingWriteWaitMs = 5000;
// A recording stopped by a quit becomes a clip before the prompt asks.
constexpr int kRecordingSettleMs = 500;

} // namespace

void MainWndController::createProject()
{
    finishEditing();
    store_->createProject();
}

void MainWndController::finishEditing()
{
    stopPlay();
    if (edit_->isEditing()) {
        stopEditItem();
    }
}

void MainWndController::saveProject()
{
    if (importProgress_->isStartProgress()) {
        return;
    }
    if (!bCanSaveNow_) {
        qCInfo(fmLog).noquote() << kCannotSaveNow;
        return;
    }
    saveProjectInMain();
}

bool MainWndController::saveProjectInMain(bool waitForImports)
{
    // An open editor's values count as the project's first.
    finishEditing();
    if (!isProjectEdited()) {
        return false;
    }
    bCanSaveNow_ = false;
    if (!waitForImports || soundImportsUnderWay() == 0) {
        return startSave();
    }
    // The clips of the imports under way are saved with the project: the save is written
    // once they are in. A Cancel of the wait ends it as a save that did not happen (a
    // close or the session's end that waited for it stays).
    whenImportsPlaced([self = QPointer<MainWndController>(this)](bool placed) {
        if (!self) {
            return;
        }
        if (!placed || !self->startSave()) {
            self->didSaveProject(false);
        }
    });
    return true;
}

bool MainWndController::startSave()
{
    if (!store_->saveProject()) {
        bCanSaveNow_ = true;
        return false;
    }
    return true;
}

// --- sound imports under way ---

int MainWndController::soundImportsUnderWay() const
{
    int count = 0;
    for (const auto* track : {ports_.music.get(), ports_.voiceover.get()}) {
        count += track ? track->pendingImports() : 0;
    }
    return count;
}

void MainWndController::whenImportsPlaced(std::function<void(bool placed)> then)
{
    importWait_.whenPlaced(std::move(then), true);
    showImportWait();
}

void MainWndController::whenImportsPlacedUnseen(std::function<void()> then)
{
    importWait_.whenPlaced(
        [then = std::move(then)](bool) {
            if (then) {
                then();
            }
        },
        false);
}

void MainWndController::audioImportEnded()
{
    // After the track's own work of the moment (a clear, a placing) has ended. The waiting
    // window goes before what waited runs (an export window it opens stays on top).
    QTimer::singleShot(0, this, [this] {
        if (soundImportsUnderWay() == 0 && importWaitWnd_ && importWaitWnd_->isVisible()) {
            importWaitWnd_->hide();
        }
        importWait_.importEnded();
        showImportWait();
    });
}

void MainWndController::showImportWait()
{
    if (!importWait_.showsWindow()) {
        if (importWaitWnd_ && importWaitWnd_->isVisible()) {
            importWaitWnd_->hide();
        }
        return;
    }
    if (!importWaitWnd_) {
        importWaitWnd_ = new ImportWaitWndController(this);
        connect(importWaitWnd_, &ImportWaitWndController::cancelled, this, [this] {
            importWait_.cancel();
            showImportWait();
        });
    }
    const bool music = ports_.music && ports_.music->pendingImports() > 0;
    importWaitWnd_->showWaiting(
        music ? ImportWaitWndController::kAddingMusic : ImportWaitWndController::kAddingVoiceover);
}

void MainWndController::willSaveProject(ProjectInfoItem& record)
{
    // A change still in its quiet time is saved now: the mark is set at once, so that the
    // save's end clears it (or a failed save leaves it), and no late timer sets it again.
    if (personChanged_) {
        personChanged_ = false;
        setWindowModified(true);
    }
    auto& shared = fm::SharedState::instance();
    record.setIProjectLength(fm::lengthInWholeSeconds(getVideoLength()));
    record.setSzProjectResolution(shared.g_exportSize.get());
    record.setImgPreviewImage(ports_.photo ? ports_.photo->projectImage() : QImage());
    record.setBKeepStandardRatio(shared.g_AutoCrop.load());
    record.setDSlideZoomValue(shared.g_TimeLineRate.load());
}

void MainWndController::saveAllDateIntoDic(QVariantMap& dictionary)
{
    if (ports_.photo) {
        ports_.photo->saveAllDateIntoDic(dictionary);
    }
    if (ports_.text) {
        ports_.text->saveAllDateIntoDic(dictionary);
    }
    if (ports_.music) {
        ports_.music->saveAllDateIntoDic(dictionary);
    }
    if (ports_.voiceover) {
        ports_.voiceover->saveAllDateIntoDic(dictionary);
    }
}

void MainWndController::didSaveProject(bool saved)
{
    bCanSaveNow_ = true;
    if (saved) {
        setWindowModified(false);
        // Files put back meanwhile were linked by the save.
        refreshMissingMarks();
    }
    if (sessionSaveDone_) {
        auto done = std::move(sessionSaveDone_);
        sessionSaveDone_ = nullptr;
        done(saved);
    }
    if (closeAfterSave_) {
        closeAfterSave_ = false;
        if (saved) {
            closeApproved_ = true;
            QTimer::singleShot(0, this, [this] { close(); });
        }
        // A failed save keeps the window open; the store has said why.
    }
}

void MainWndController::didCreateProject()
{
    auto record = store_->oCurrentProjectInfoItem();
    if (!record) {
        return;
    }
    auto& shared = fm::SharedState::instance();
    record->setIProjectLength(fm::lengthInWholeSeconds(getVideoLength()));
    record->setSzProjectResolution(shared.g_exportSize.get());
    record->setImgPreviewImage(ports_.photo ? ports_.photo->projectImage() : QImage());
    record->setBKeepStandardRatio(shared.g_AutoCrop.load());
    record->setDSlideZoomValue(zoomSlidView_->floatValue_());
    store_->updateCurrentProject();
    didUpdateProjectName(record->strProjectName());
    setWindowModified(false);
}

void MainWndController::willOpenProjectWith(const QVariantMap* tracks)
{
    auto record = store_->oCurrentProjectInfoItem();
    // The passes of the opening (the layouts below, the output size's pass to come) are no
    // edit of the person's.
    openingPasses_ = true;
    personChanged_ = false;
    if (record) {
        for (const QString& noted : record->valuesBroughtBackOnRead()) {
            fm::bounds::BoundsNotes::note(fm::projectValueLine(noted));
        }
        didUpdateProjectName(record->strProjectName());
        flushExportSize(record->szProjectResolution());
        timerForInitExportSizeForPlay();
        fm::SharedState::instance().g_AutoCrop.store(record->bKeepStandardRatio());
        zoomSlidView_->setFloatValue_(static_cast<float>(record->dSlideZoomValue()));
        changeSlideZoomValue(zoomSlidView_->floatValue_());
    }
    if (tracks) {
        if (ports_.photo) {
            ports_.photo->readAllDateFromDic(*tracks);
        }
        if (ports_.text) {
            ports_.text->readAllDateFromDic(*tracks);
        }
        if (ports_.music) {
            ports_.music->readAllDateFromDic(*tracks);
        }
        if (ports_.voiceover) {
            ports_.voiceover->readAllDateFromDic(*tracks);
        }
        noteTitlesReadWithControlCharacters();
        noteValuesBroughtBackOnRead();
        noteClipsOfShorterFiles();
    }
    // Without a record no output size's pass comes to end the opening.
    openingPasses_ = record != nullptr;
    setWindowModified(false);
    checkProjectMedia();
}

void MainWndController::willCloseProject()
{
    // A check still running for this project finds another one open.
    ++mediaCheckGeneration_;
    mediaCheckRunning_ = false;
    missingMedia_.clear();
    stopPlay();
    if (edit_->isEditing()) {
        stopEditItem();
    }
    if (ports_.photo) {
        ports_.photo->clearAllData();
    }
    if (ports_.text) {
        ports_.text->clearAllData();
    }
    if (ports_.music) {
        ports_.music->clearAllData();
    }
    if (ports_.voiceover) {
        ports_.voiceover->clearAllData();
    }
    if (ports_.videoSound) {
        ports_.videoSound->clearAllData();
    }
    personChanged_ = false;
    setWindowModified(false);
}

void MainWndController::willDeleteProject()
{
    willCloseProject();
}

void MainWndController::didUpdateProjectName(const QString& name)
{
    itemTitleBack_->setWndTitle(name);
    itemTitleBack_->update();
    // The window manager's title bar shows the name too ("[*]" marks unsaved changes).
    setWindowTitle(name.isEmpty() ? QStringLiteral("Fenmoor[*]") : name + QStringLiteral("[*] - Fenmoor"));
}

void MainWndController::projectStoreBusyChanged(bool busy)
{
    storeBusy_ = busy;
    newAction_->setEnabled(!busy);
    saveAction_->setEnabled(!busy);
}

void MainWndController::updateProjectResolution()
{
    if (auto record = store_->oCurrentProjectInfoItem()) {
        record->setSzProjectResolution(fm::SharedState::instance().g_exportSize.get());
        store_->updateCurrentProject();
    }
}

void MainWndController::reflushPhotoKeepSourceRate(bool)
{
    changeTheProject();
}

// --- the way out ---

MainWndController::CloseChoice MainWndController::askBeforeClosing()
{
    // The values of an open editor go into the model before the project is looked at.
    finishEditing();
    if (!isProjectEdited()) {
        return CloseChoice::Close;
    }
    if (endWithoutAsking_) {
        return CloseChoice::SaveThenClose;
    }
    // The program's end while it is up saves.
    const int answer = services_.asker->ask(fm::AskRequest {kCloseMessage, kCloseInformative,
        {kSaveButton, kDontSaveButton, kCancelButton}, fm::AskStyle::Warning, 0});
    switch (answer) {
    case 0:
        return CloseChoice::SaveThenClose;
    case 1:
        return CloseChoice::Close;
    default:
        return CloseChoice::Stay;
    }
}

fm::AskRequest MainWndController::stopExportRequest()
{
    // The program's end while it is up stops the export.
    return fm::AskRequest {kCloseMessage, kExportRunningInformative, {kStopExportButton, kCancelButton},
        fm::AskStyle::Warning, 0};
}

bool MainWndController::askToStopExport()
{
    return services_.asker->ask(stopExportRequest()) == 0;
}

void MainWndController::closeWhenExportStopped()
{
    if (closeAfterExport_) {
        return;
    }
    closeAfterExport_ = true;
    exportStop_.stop([self = QPointer<MainWndController>(this)] {
        if (self) {
            QTimer::singleShot(0, self, [self] {
                self->closeAfterExport_ = false;
                // Stopped, or the stop's bound has passed: this close does not wait again.
                self->exportStopAnswered_ = true;
                self->close();
                self->exportStopAnswered_ = false;
            });
        }
    });
}

void MainWndController::requestQuit()
{
    close();
}

bool MainWndController::isRecordingVoiceover() const
{
    return voiceover_ && voiceover_->isRecordingVoiceover();
}

void MainWndController::finishBeforeQuit()
{
    stopPlay();
    if (isRecordingVoiceover()) {
        voiceover_->stopAudioRecord();
    }
    if (recordAudioWnd_ && recordAudioWnd_->audioRecorder()
        && recordAudioWnd_->audioRecorder()->audioRecorder()) {
        recordAudioWnd_->audioRecorder()->audioRecorder()->waitUntilWritten(kRecordingWriteWaitMs);
    }
}

void MainWndController::closeEvent(QCloseEvent* event)
{
    ++closing_;
    decideClose(event);
    --closing_;
    // The end that came while this close waited for its question goes on now: the close
    // it makes would have been dropped in the middle of this one.
    if (closing_ == 0 && endAfterClose_) {
        endAfterClose_ = false;
        QTimer::singleShot(0, this, [this] { endWithoutAsking(); });
    }
}

void MainWndController::decideClose(QCloseEvent* event)
{
    if (closeApproved_) {
        finishBeforeQuit();
        event->accept();
        emit closeApproved();
        return;
    }
    // An export is stopped first, its end waited for without holding the window up; the
    // close then goes on as without one.
    if (closeAfterExport_) {
        event->ignore();
        return;
    }
    if (isExportRunning()) {
        event->ignore();
        if (endWithoutAsking_ || askToStopExport()) {
            closeWhenExportStopped();
        }
        return;
    }
    if (isExportWorking() && !exportStopAnswered_) {
        event->ignore();
        closeWhenExportStopped();
        return;
    }
    if (storeBusy_) {
        // A save or an opening runs: ask again when it has ended.
        event->ignore();
        store_->quitWhenIdle([self = QPointer<MainWndController>(this)] {
            if (self) {
                QTimer::singleShot(0, self, [self] { self->close(); });
            }
        });
        return;
    }
    if (isRecordingVoiceover()) {
        // The recording is stopped and written, and becomes a clip before the prompt asks
        // whether to keep it.
        event->ignore();
        finishBeforeQuit();
        setWindowModified(true);
        QTimer::singleShot(kRecordingSettleMs, this, [this] { close(); });
        return;
    }
    switch (askBeforeClosing()) {
    case CloseChoice::Close:
        closeApproved_ = true;
        finishBeforeQuit();
        event->accept();
        emit closeApproved();
        return;
    case CloseChoice::Stay:
        event->ignore();
        return;
    case CloseChoice::SaveThenClose:
        event->ignore();
        closeAfterSave_ = true;
        // The end on a signal waits for no import: what is there is saved.
        if (!saveProjectInMain(!endWithoutAsking_)) {
            closeAfterSave_ = false;
            services_.asker->alert(kCannotSaveNow, tr("The project could not be saved. It stays open."));
        }
        return;
    }
}

bool MainWndController::commitSession()
{
    if (storeBusy_) {
        return false;
    }
    if (isExportRunning() && !askToStopExport()) {
        return false;
    }
    if (isExportWorking()) {
        // The session waits for the stopped export's end (and its files' removal), or for
        // the stop's bound, the event loop turning meanwhile, as it waits for a save.
        auto stopped = std::make_shared<bool>(false);
        QEventLoop loop;
        exportStop_.stop([stopped, waiting = QPointer<QEventLoop>(&loop)] {
            *stopped = true;
            if (waiting) {
                waiting->quit();
            }
        });
        if (!*stopped) {
            loop.exec();
        }
        if (!*stopped || storeBusy_) {
            return false;
        }
    }
    switch (askBeforeClosing()) {
    case CloseChoice::Close:
        finishBeforeQuit();
        return true;
    case CloseChoice::Stay:
        return false;
    case CloseChoice::SaveThenClose:
        break;
    }
    QEventLoop loop;
    bool saved = false;
    sessionSaveDone_ = [&](bool ok) {
        saved = ok;
        loop.quit();
    };
    if (!saveProjectInMain()) {
        sessionSaveDone_ = nullptr;
        return false;
    }
    loop.exec();
    if (saved) {
        finishBeforeQuit();
    }
    return saved;
}

void MainWndController::endSessionWithoutAsking()
{
    // The export first: a save swaps the project's folder under the files it reads. Its
    // end is not waited for here; the close that follows waits for it as after Stop
    // Export, without a question.
    if (isExportRunning()) {
        exportStop_.stop([] {});
    }
    // A save under way is not asked for again (the store would refuse it); the close that
    // follows waits for it and saves what was edited since.
    if (isProjectEdited() && !storeBusy_) {
        // Nobody waits for an import under way now: what is there is saved.
        saveProjectInMain(false);
    }
}

void MainWndController::endWithoutAsking()
{
    if (closeApproved_) {
        return;
    }
    endWithoutAsking_ = true;
    // What waits for the sound imports under way stops waiting, as by the window's Cancel
    // (a save that waited then ends as not made; this end saves).
    importWait_.cancel();
    showImportWait();
    if (closing_ > 0) {
        endAfterClose_ = true;
        return;
    }
    endSessionWithoutAsking();
    close();
}
