#include "Fenmoor/Shell/ExportCoordinator.h"

#include "Fenmoor/Shell/MissingMedia.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <cmath>
#include <utility>

using fm::exporting::ExportTarget;

// What the conversion asks for, answered from the host. Shared with the conversion, so
// that a frame still being made on the work thread finds it. A DVD title's frames are
// fitted to the disc's picture (a 16:9 show on a 4:3 disc is letterboxed) before the
// converter scales them to the disc's frame size.
class ExportCoordinator::FrameSource : public TimelineConverterDelegate {
public:
    explicit FrameSource(ExportHost& host)
        : host_(host)
    { }
    void setLength(double seconds) { length_.store(seconds); }
    // 0: a movie, whose frames are the show's as they are.
    void setDiscAspect(float aspect) { discAspect_.store(aspect); }
    void setDiscPicture(const QSize& picture) { discPicture_.set(picture); }
    // A DVD title's frames, as the converter gets them, are also handed to the tap (the
    // menu made from them); none for a movie.
    void setTitleTap(DVDExportJob::TitleFrameTap tap) { titleTap_.set(std::move(tap)); }
    double videoDuration() override { return length_.load(); }
    QImage getVideoImageAtTime(double seconds) override
    {
        const float discAspect = discAspect_.load();
        QImage frame = host_.getVideoImageAtTime(seconds);
        return discAspect > 0.0f ? DVDExporter::fitFrameToDiscPicture(frame, discAspect, discPicture_.get())
                                 : frame;
    }
    DeferredFrame getVideoFrameAtTime(double seconds) override
    {
        const float discAspect = discAspect_.load();
        DeferredFrame frame = host_.getVideoFrameAtTime(seconds);
        if (discAspect <= 0.0f) {
            return frame;
        }
        // Fitted where it is drawn, with the disc's values as they are now.
        return deferred::then(std::move(frame),
            [discAspect, picture = discPicture_.get(), tap = titleTap_.get(), seconds](QImage drawn) {
                QImage fitted = DVDExporter::fitFrameToDiscPicture(drawn, discAspect, picture);
                if (tap) {
                    tap(static_cast<fftime>(std::llround(seconds * 1000000.0)), fitted);
                }
                return fitted;
            });
    }
    MusicItems getMusicItemArrays() override
    {
        return fm::exporting::ExportAudioPieces::build(host_.exportAudioClips(), length_.load());
    }
    QString clipAtTime(double seconds) override { return host_.clipAtTime(seconds); }

private:
    ExportHost& host_;
    std::atomic<double> length_ {0.0};
    std::atomic<float> discAspect_ {0.0f};
    fm::Guarded<QSize> discPicture_;
    fm::Guarded<DVDExportJob::TitleFrameTap> titleTap_;
};

ExportCoordinator::ExportCoordinator(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , source_(std::make_shared<FrameSource>(*services_.host))
{
    if (!services_.conversions) {
        services_.conversions = [] { return std::make_unique<TimelineMovieConversion>(); };
    }
    if (!services_.burner) {
        services_.burner = std::make_shared<NoExportBurner>();
    }
    if (!services_.menuPages) {
        services_.menuPages = [] { return DVDLibraryResource::share().menus(); };
    }
    fm::SharedState& state = fm::SharedState::instance();
    if (services_.dataFolder.isEmpty()) {
        services_.dataFolder = state.g_StrBundleIDPath.get();
    }
    if (services_.dataFolder.isEmpty()) {
        services_.dataFolder = QDir::homePath();
    }
    if (services_.tempFolder.isEmpty()) {
        services_.tempFolder = state.g_TempPath.get();
    }
    if (services_.tempFolder.isEmpty()) {
        services_.tempFolder = QDir::tempPath();
    }
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ExportCoordinator::poll);
    stopWatch_.setInterval(kStopWatchMs);
    connect(&stopWatch_, &QTimer::timeout, this, &ExportCoordinator::checkStopped);
}

void ExportCoordinator::poll()
{
    if (phase_ == Phase::Converting) {
        updateConverterProgress();
    } else if (phase_ == Phase::DVDWork) {
        burnDVDProcess();
    }
}

ExportCoordinator::~ExportCoordinator()
{
    poll_.stop();
    if (conversion_) {
        conversion_->cancel();
    }
    if (dvdJob_) {
        dvdJob_->cancel();
    }
    if (isExporting()) {
        fm::SharedState::instance().g_isConverting.store(false);
    }
    delete window_.data();
    delete progress_.data();
    delete menu_.data();
}

ExportMenuViewController& ExportCoordinator::exportMenu()
{
    if (!menu_) {
        menu_ = new ExportMenuViewController(services_.window);
        menu_->setDelegate(this);
    }
    return *menu_;
}

ExportWndController& ExportCoordinator::exportWindow()
{
    if (!window_) {
        ExportWndController::Services s;
        s.burner = services_.burner.get();
        s.asker = services_.asker;
        s.chooser = services_.chooser;
        s.desktop = services_.desktop;
        s.dataFolder = services_.dataFolder;
        s.tempFolder = services_.tempFolder;
        s.territory = services_.territory;
        s.menuPages = services_.menuPages;
        s.prepareFolder = services_.prepareFolder;
        window_ = new ExportWndController(std::move(s), services_.window);
        connect(window_, &QDialog::accepted, this, &ExportCoordinator::startConverting);
        connect(window_, &QDialog::rejected, this, [this] {
            if (phase_ == Phase::Choosing) {
                phase_ = Phase::Idle;
            }
        });
    }
    return *window_;
}

ProgressWndController& ExportCoordinator::progressWindow()
{
    if (!progress_) {
        progress_ = new ProgressWndController(services_.window);
        connect(progress_, &ProgressWndController::ended, this, &ExportCoordinator::exportDidEnd);
        connect(progress_, &ProgressWndController::quitRequested, this, &ExportCoordinator::quitRequested);
        progress_->setStopQuestion([this] {
            // The program's end while it is up stops the export.
            return services_.asker->ask(fm::AskRequest {ProgressWndController::kStopMessage,
                       ProgressWndController::kStopInformative,
                       {ProgressWndController::kStopExportButton, ProgressWndController::kKeepButton},
                       fm::AskStyle::Warning, 0})
                == 0;
        });
    }
    return *progress_;
}

bool ExportCoordinator::canExportvideo()
{
    const double length = services_.host->getVideoLength();
    if (!std::isfinite(length) || length < 0.0) {
        services_.asker->alert(kNoShowLength, kNoShowLengthDetails.arg(length));
        return false;
    }
    if (length <= kShortestTimeline) {
        services_.asker->alert(kNullVideo);
        return false;
    }
    if (length > fm::bounds::kLongest) {
        services_.asker->alert(kShowTooLong,
            kShowTooLongDetails.arg(fm::lengthInWords(length), fm::lengthInWords(fm::bounds::kLongest)));
        return false;
    }
    return true;
}

void ExportCoordinator::exportMovie(QWidget* anchor)
{
    if (isExporting() || !canExportvideo()) {
        return;
    }
    services_.host->pausePreview();
    services_.host->stopVoiceoverRecording();
    exportMenu().popUpBy(anchor);
}

void ExportCoordinator::menuAction(int shareType)
{
    if (isExporting() || !canExportvideo()) {
        return;
    }
    // Music or a voice-over still being added is in the save and the movie: the export
    // window opens once its clips are on the timeline (a Cancel of the wait opens none).
    QPointer<ExportCoordinator> self(this);
    services_.host->whenImportsPlaced([self, shareType](bool placed) {
        if (!self || !placed || self->isExporting()) {
            return;
        }
        self->services_.host->saveProject();
        self->services_.host->pausePreview();
        self->openExportWindow(shareType);
    });
}

void ExportCoordinator::openOnceImportsPlaced(int shareType)
{
    QPointer<ExportCoordinator> self(this);
    services_.host->whenImportsPlaced([self, shareType](bool placed) {
        if (self && placed) {
            self->openExportWindow(shareType);
        }
    });
}

void ExportCoordinator::closeExportMenu()
{
    if (menu_) {
        menu_->hide();
    }
}

void ExportCoordinator::openExportWindow(int shareType)
{
    const ExportTarget* target = fm::exporting::target(shareType);
    if (!target || isExporting()) {
        return;
    }
    qCInfo(fmLog, "%s", qPrintable(target->logName));
    ExportWndController& window = exportWindow();
    window.shareVideoFormat(
        shareType, services_.host->getVideoLength(), fm::SharedState::instance().g_exportSize.get());
    phase_ = Phase::Choosing;
    window.open();
}

std::vector<fm::MediaEntry> ExportCoordinator::mediaUses() const
{
    std::vector<fm::MediaEntry> uses;
    QSet<QString> named;
    for (const ExportHost::MediaUse& use : services_.host->exportMedia()) {
        const fm::MediaKind kind = use.picture ? fm::MediaKind::Picture
            : use.sound                        ? fm::MediaKind::Sound
            : use.movie                        ? fm::MediaKind::Movie
                                               : fm::MediaKind::Plain;
        uses.push_back({use.clip, use.name.isEmpty() ? QDir::toNativeSeparators(use.path) : use.name,
            {use.path}, kind, {}, {}, use.reach});
        named.insert(use.path);
    }
    // Sound the host did not name itself (the video clips' own sound is their movie's).
    for (const fm::exporting::ExportAudioClip& clip : services_.host->exportAudioClips()) {
        if (!named.contains(clip.path)) {
            const QString name = QFileInfo(clip.path).fileName();
            uses.push_back({name, QDir::toNativeSeparators(clip.path), {clip.path}, fm::MediaKind::Plain});
            named.insert(clip.path);
        }
    }
    return uses;
}

QString ExportCoordinator::mediaProblem(const fm::MediaFindings& found)
{
    std::vector<fm::MediaEntry> missing;
    for (size_t i : found.unreadable) {
        missing.push_back(found.entries[i]);
    }
    return missing.empty() ? QString() : kMediaProblem.arg(fm::missingMediaList(missing));
}

LMFFMovieFileOutputFormat ExportCoordinator::movieFormat() const
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    const QSizeF size = fm::SharedState::instance().g_exportSize.get();
    format.width = static_cast<int32_t>(size.width());
    format.height = static_cast<int32_t>(size.height());
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
    format.video_bitrate = static_cast<int32_t>(window_->logic().bitRate_() * 1000.0f);
    const fm::exporting::FrameRate rate = window_->logic().exactFrameRate();
    format.framerate = rate.framerate;
    format.frameTime = rate.frameTime;
    return format;
}

void ExportCoordinator::startConverting()
{
    if (!window_ || isExporting()) {
        return;
    }
    phase_ = Phase::Converting;
    ++runNumber_;
    succeeded_ = false;
    // A Share right after a Cancel: the cancelled work may still be ending (its
    // conversion removing its partial movie and pieces, its DVD job's threads). It is kept
    // until it has ended, and this run begins after it (convertOnceEnded).
    if (!isEnding()) {
        conversion_.reset();
        dvdJob_.reset();
    }
    exportVideoPath_.clear();
    // The progress window from the moment of Share: its Cancel ends the run while it still
    // waits for the save below, and then nothing is started.
    ProgressWndController& progress = progressWindow();
    progress.setMakesDVD(window_->logic().isDVD());
    progress.startExport();
    progress.open();
    // Export ▸ Movie… saved first, and the save may still be swapping the project's
    // folder: the clips' files (and their paths, which the save moves) are taken once it
    // has ended.
    QPointer<ExportCoordinator> self(this);
    services_.host->whenProjectFilesSettled([self, run = runNumber_] {
        if (self) {
            self->convertOnceEnded(run);
        }
    });
}

void ExportCoordinator::convertOnceEnded(int run)
{
    if (runNumber_ != run || phase_ != Phase::Converting || convertedRun_ == run) {
        return;
    }
    if (isEnding()) {
        // Looked at again shortly; the GUI thread never waits for it.
        QTimer::singleShot(kStopWatchMs, this, [this, run] { convertOnceEnded(run); });
        return;
    }
    convertedRun_ = run;
    conversion_.reset();
    dvdJob_.reset();
    convert();
}

void ExportCoordinator::convert()
{
    ExportHost& host = *services_.host;
    fm::SharedState::instance().g_isConverting.store(true);
    host.flushPhotoAudioPlay();
    host.clearPlay();
    const fm::exporting::ExportWndLogic& logic = window_->logic();
    shareType_ = logic.shareType_();
    const double length = host.getVideoLength();
    source_->setLength(length);

    // The opening's check, with its reasons, on a worker: no file is read on the GUI
    // thread, where a read that does not return would hold the window. The progress
    // window says that the run checks, and its Cancel ends the run meanwhile (a check
    // still reading then finds the run gone). A picture changed since its verdict (in
    // place too) is decoded; the others stand on the verdicts of the import's and the
    // opening's decodes.
    std::vector<fm::MediaEntry> uses = mediaUses();
    runMedia_ = uses;
    damagedKnown_.clear();
    progressWindow().setChecking(true);
    checking_ = true;
    checkStop_ = std::make_shared<std::atomic<bool>>(false);
    LMMeasureControl control;
    control.interrupted = [stop = checkStop_] { return stop->load(); };
    QPointer<ExportCoordinator> self(this);
    fm::dispatch::globalQueue([self, run = runNumber_, uses = std::move(uses), control]() mutable {
        // Those whose bytes are new: a link a save made moves only the change time.
        std::vector<bool> judged(uses.size(), false);
        for (size_t i = 0; i < uses.size(); ++i) {
            const QString& path = uses[i].paths.front();
            if (uses[i].kind == fm::MediaKind::Picture && !PictureFileCheck::isJudged(path)) {
                bool read = false;
                PictureFileCheck::check(path, PictureFileCheck::Data::Decoded, &read);
                judged[i] = read;
            }
        }
        // Their verdicts are remembered now (unless a file changed once more meanwhile,
        // which is held to all but the decode).
        fm::MediaFindings found
            = fm::checkMedia(std::move(uses), PictureFileCheck::Data::Remembered, control);
        fm::dispatch::mainQueue([self, run, found = std::move(found), judged = std::move(judged)] {
            if (self && self->isStarting(run)) {
                self->mediaChecked(found, judged);
            }
        });
    });
}

bool ExportCoordinator::isStarting(int run) const
{
    return runNumber_ == run && phase_ == Phase::Converting && !conversion_;
}

void ExportCoordinator::mediaChecked(const fm::MediaFindings& found, const std::vector<bool>& judged)
{
    checking_ = false;
    if (progress_) {
        progress_->setChecking(false);
    }
    std::vector<fm::MediaEntry> readable;
    for (size_t i = 0; i < found.entries.size(); ++i) {
        if (std::find(found.unreadable.cbegin(), found.unreadable.cend(), i) == found.unreadable.cend()) {
            readable.push_back(found.entries[i]);
        }
    }
    services_.host->mediaFoundReadable(readable);
    noteDamaged(found);
    const QString problem = mediaProblem(found);
    if (!problem.isEmpty()) {
        finishRun();
        services_.asker->alert(window_->logic().isDVD() ? kCannotMakeDVD : kCannotExport, problem);
        return;
    }
    // Those judged now are named when damaged (kept and used as they decode), as the
    // opening names such photos; the others' bytes are those judged before.
    std::vector<fm::MediaEntry> damaged;
    for (size_t i : found.damaged) {
        if (judged[i]) {
            damaged.push_back(found.entries[i]);
        }
    }
    if (!damaged.empty()) {
        const int run = runNumber_;
        services_.asker->alert(fm::kDamagedPhotosTitle, fm::missingMediaInformative({}, damaged));
        if (!isStarting(run)) {
            return;
        }
    }
    renewThenStart();
}

void ExportCoordinator::noteDamaged(const fm::MediaFindings& found)
{
    for (size_t i : found.damaged) {
        damagedKnown_.insert(found.entries[i].paths.front());
    }
}

std::vector<fm::MediaEntry> ExportCoordinator::photosFound(
    const std::vector<PhotoDecodeReport::Found>& found) const
{
    std::vector<fm::MediaEntry> named;
    for (const PhotoDecodeReport::Found& photo : found) {
        const auto use = std::find_if(runMedia_.cbegin(), runMedia_.cend(),
            [&](const fm::MediaEntry& entry) { return entry.paths.contains(photo.path); });
        fm::MediaEntry entry = use != runMedia_.cend()
            ? *use
            : fm::MediaEntry {kPhotoOfTheShow, QFileInfo(photo.path).fileName(), {photo.path}};
        entry.why = photo.verdict.reason;
        named.push_back(std::move(entry));
    }
    return named;
}

QString ExportCoordinator::refusedPhotos() const
{
    const auto photos = conversion_ ? conversion_->photoDecodes() : nullptr;
    const std::vector<PhotoDecodeReport::Found> refused
        = photos ? photos->refused() : std::vector<PhotoDecodeReport::Found> {};
    return refused.empty() ? QString() : kMediaProblem.arg(fm::missingMediaList(photosFound(refused)));
}

QString ExportCoordinator::damagedPhotos() const
{
    const auto photos = conversion_ ? conversion_->photoDecodes() : nullptr;
    std::vector<PhotoDecodeReport::Found> damaged
        = photos ? photos->damaged() : std::vector<PhotoDecodeReport::Found> {};
    // Those named before the first frame (or at the opening) are not named again.
    std::erase_if(
        damaged, [&](const PhotoDecodeReport::Found& photo) { return damagedKnown_.contains(photo.path); });
    return damaged.empty() ? QString() : fm::missingMediaInformative({}, photosFound(damaged));
}

void ExportCoordinator::renewThenStart()
{
    QPointer<ExportCoordinator> self(this);
    services_.host->renewSmallImages([self, run = runNumber_] {
        if (self && self->isStarting(run)) {
            self->startConversion();
        }
    });
}

void ExportCoordinator::startConversion()
{
    const fm::exporting::ExportWndLogic& logic = window_->logic();
    const double length = source_->videoDuration();
    if (logic.isDVD()) {
        if (!services_.dvdJobs) {
            finishRun();
            services_.asker->alert(kDVDFailed, kNoDVD);
            return;
        }
        dvdJob_ = services_.dvdJobs();
        // Its end is taken at once (not at the next poll), so that the progress window has
        // gone before the DVD job says where its DVD is.
        QPointer<ExportCoordinator> self(this);
        dvdJob_->setFinishedHandler([self, run = runNumber_] {
            if (self && self->runNumber_ == run) {
                self->poll();
            }
        });
        dvdJob_->buildDVDMenu(logic.exportDVDHaveMenu_ ? logic.chooseDVDMenu_() : nullptr, logic.dvdZoomType_,
            logic.tvStandardType_);
        format_ = dvdJob_->dvdVideoFormat();
        dvdOutputPath_ = logic.saveDVDPath_();
    } else {
        frameRate_ = logic.frameRate_();
        format_ = movieFormat();
    }
    source_->setDiscAspect(logic.isDVD() ? format_.aspect : 0.0f);
    source_->setDiscPicture(logic.isDVD() ? QSize(format_.width, format_.height) : QSize());
    source_->setTitleTap(
        logic.isDVD() ? dvdJob_->startMenusFromTitle(length) : DVDExportJob::TitleFrameTap {});
    exportVideoPath_ = logic.getVideoPath();
    if (logic.isDVD()) {
        // The title of an earlier DVD export, in our own temporary folder.
        QFile::remove(exportVideoPath_);
    }
    conversion_ = services_.conversions();
    conversion_->setFormat(format_);
    if (logic.isDVD()) {
        // The room it needs counts the DVD's build after the title.
        ExportSpace::DiscBuild disc;
        disc.made = true;
        disc.image = logic.saveDVDType_ == fm::exporting::kISOImage
            || logic.saveDVDType_ == fm::exporting::kBurnToDisc;
        disc.menuSeconds = dvdJob_->menuLength();
        disc.target = dvdOutputPath_;
        conversion_->setDiscBuild(disc);
    }
    conversion_->exportToFile(exportVideoPath_, source_);
    poll_.start();
    updateConverterProgress();
}

void ExportCoordinator::updateConverterProgress()
{
    if (phase_ != Phase::Converting || !conversion_) {
        return;
    }
    const bool dvd = shareType_ == kExportShareDVD;
    // A photo that no longer reads as the check before the first frame took it (changed
    // on disk since) stops the conversion; it is named as that check names it.
    if (const QString refused = refusedPhotos(); !refused.isEmpty()) {
        failRun(dvd ? kDVDFailed : kExportFailed, refused);
        return;
    }
    if (dvd && dvdJob_ && dvdJob_->isFinished() && dvdJob_->isFailed()) {
        // Its menu, made while the title converts, could not be made.
        const QString reason = dvdJob_->errorString();
        failRun(kDVDFailed, reason.isEmpty() ? kNoFile : reason);
        return;
    }
    if (!conversion_->isConvertFinished()) {
        const double p = conversion_->progress();
        progressWindow().showConverteredProgress(dvd ? p * 0.5 : p);
        return;
    }
    if (conversion_->isFailed() || !QFileInfo::exists(exportVideoPath_)) {
        const QString reason = conversion_->errorString();
        failRun(dvd ? kDVDFailed : kExportFailed, reason.isEmpty() ? kNoFile : reason);
        return;
    }
    if (!dvd) {
        // The progress window goes first: what the after-action says stands in its place.
        succeeded_ = true;
        const QString movie = exportVideoPath_;
        finishRun();
        tellDamagedPhotos();
        afterExport(shareType_, movie);
        return;
    }
    phase_ = Phase::DVDWork;
    const fm::exporting::ExportWndLogic& logic = window_->logic();
    if (logic.saveDVDType_ != fm::exporting::kBurnToDisc) {
        dvdJob_->startBurnDVDVideo(
            exportVideoPath_, dvdOutputPath_, QFileInfo(dvdOutputPath_).completeBaseName());
    } else {
        QFile::remove(QDir(services_.tempFolder).filePath(kBurnISOName));
        dvdJob_->startBurnDVDVideoToDisc(exportVideoPath_, *services_.burner, logic.dvdName);
    }
    burnDVDProcess();
}

void ExportCoordinator::burnDVDProcess()
{
    if (phase_ != Phase::DVDWork || !dvdJob_) {
        return;
    }
    if (!dvdJob_->isFinished()) {
        progressWindow().showConverteredProgress(0.5 + 0.5 * dvdJob_->progress());
        return;
    }
    if (dvdJob_->isFailed()) {
        const QString reason = dvdJob_->errorString();
        failRun(kDVDFailed, reason.isEmpty() ? kNoFile : reason);
        return;
    }
    qCInfo(fmLog, "finish");
    succeeded_ = true;
    finishRun();
    tellDamagedPhotos();
}

void ExportCoordinator::tellDamagedPhotos()
{
    if (const QString damaged = damagedPhotos(); !damaged.isEmpty()) {
        services_.asker->alert(fm::kDamagedPhotosTitle, damaged);
    }
    if (const QString sound = undecodedSound(); !sound.isEmpty()) {
        services_.asker->alert(kUndecodedSoundTitle, sound);
    }
}

QString ExportCoordinator::undecodedSound() const
{
    const std::vector<UndecodedSound> found
        = conversion_ ? conversion_->undecodedSound() : std::vector<UndecodedSound> {};
    std::vector<fm::MediaEntry> named;
    for (const UndecodedSound& file : found) {
        const auto use = std::find_if(runMedia_.cbegin(), runMedia_.cend(),
            [&](const fm::MediaEntry& entry) { return entry.paths.contains(file.path); });
        fm::MediaEntry entry = use != runMedia_.cend()
            ? *use
            : fm::MediaEntry {kSoundOfTheShow, QFileInfo(file.path).fileName(), {file.path}};
        entry.why = undecodedSpansInWords(file) + QStringLiteral(" of the file did not decode");
        named.push_back(std::move(entry));
    }
    return named.empty() ? QString() : kUndecodedSound.arg(fm::missingMediaList(named));
}

void ExportCoordinator::afterExport(int shareType, const QString& path)
{
    const ExportTarget* target = fm::exporting::target(shareType);
    if (!target) {
        return;
    }
    fm::DesktopServices& desktop = *services_.desktop;
    QPointer<ExportCoordinator> self(this);
    const auto tell = [self, path] {
        if (self) {
            self->tellWhereTheMovieIs(path);
        }
    };
    switch (target->after) {
    case fm::exporting::AfterExport::OpenFile:
        if (!desktop.openFile(path)) {
            tell();
        }
        break;
    case fm::exporting::AfterExport::Reveal:
        if (!desktop.revealFile(path, tell)) {
            tell();
        }
        break;
    case fm::exporting::AfterExport::RevealAndOpenPage:
        if (!desktop.revealFile(path, tell)) {
            tell();
        }
        fm::openOrTell(desktop, *services_.asker, target->page, this);
        break;
    case fm::exporting::AfterExport::None:
        break;
    }
}

void ExportCoordinator::tellWhereTheMovieIs(const QString& path)
{
    fm::tellWhereItIs(*services_.asker, kMovieReady, path);
}

void ExportCoordinator::failRun(const QString& message, const QString& reason)
{
    qWarning().noquote() << message << reason;
    succeeded_ = false;
    finishRun();
    services_.asker->alert(message, reason);
}

void ExportCoordinator::finishRun()
{
    if (progress_ && progress_->isRunning()) {
        progress_->cancelExport(); // ends the run through exportDidEnd
    } else {
        exportDidEnd();
    }
}

void ExportCoordinator::exportDidEnd()
{
    if (phase_ == Phase::Idle) {
        return;
    }
    poll_.stop();
    checking_ = false;
    checkStop_->store(true);
    // The person closed the window, or the run ended: cancel whatever still runs (a
    // cancelled conversion leaves no file).
    if (conversion_) {
        conversion_->cancel();
    }
    if (dvdJob_) {
        dvdJob_->cancel();
    }
    phase_ = Phase::Idle;
    fm::SharedState::instance().g_isConverting.store(false);
    services_.host->clearPlay();
    removeDVDTitle();
    emit exportEnded(exportVideoPath_, succeeded_);
}

void ExportCoordinator::removeDVDTitle()
{
    // The DVD's title movie is a step of the run, in our temporary folder: it goes when
    // the run ends, however it ended. A cancelled conversion may still be finishing and
    // put its file in place late, so the file is removed again once it has ended (unless
    // a new run has begun, which clears the name itself).
    if (shareType_ != kExportShareDVD || exportVideoPath_.isEmpty()) {
        return;
    }
    const QString title = exportVideoPath_;
    QFile::remove(title);
    if (!conversion_ || conversion_->isConvertFinished()) {
        return;
    }
    auto* watch = new QTimer(this);
    watch->setInterval(200);
    connect(watch, &QTimer::timeout, this, [this, watch, title, run = runNumber_] {
        if (run == runNumber_ && conversion_ && !conversion_->isConvertFinished()) {
            return;
        }
        if (run == runNumber_) {
            QFile::remove(title);
        }
        watch->deleteLater();
    });
    watch->start();
}

bool ExportCoordinator::isEnding() const
{
    return (conversion_ && !conversion_->isConvertFinished()) || (dvdJob_ && !dvdJob_->isIdle());
}

void ExportCoordinator::stopExport(std::function<void()> stopped)
{
    if (isExporting()) {
        // As the progress window's Cancel: the run ends, and its work is cancelled.
        succeeded_ = false;
        finishRun();
    }
    if (stopped_.empty()) {
        stopSince_ = std::chrono::steady_clock::now();
    }
    stopped_.push_back(std::move(stopped));
    checkStopped();
    if (!stopped_.empty()) {
        stopWatch_.start();
    }
}

QString ExportCoordinator::stillAtWork() const
{
    QStringList still;
    if (conversion_ && !conversion_->isConvertFinished()) {
        const QString what = conversion_->stillAtWork();
        still << (what.isEmpty() ? QStringLiteral("the movie's conversion to stop") : what);
    }
    if (dvdJob_ && !dvdJob_->isIdle()) {
        const QString what = dvdJob_->stillAtWork();
        still << (what.isEmpty() ? QStringLiteral("the DVD's work to stop") : what);
    }
    return still.join(QStringLiteral(", and "));
}

void ExportCoordinator::checkStopped()
{
    const auto waited = std::chrono::steady_clock::now() - stopSince_;
    if (isWorking()) {
        if (waited < services_.stopWait) {
            // Said over the main window while it is there to be looked at (not at the
            // program's end, which has hidden it).
            if (waited >= kStopSaidAfter && services_.window && services_.window->isVisible()) {
                const QString still = stillAtWork();
                progressWindow().showStopping(
                    still.isEmpty() ? kStopping : kStopping + QLatin1Char(' ') + kStillWaitingFor.arg(still));
            }
            return;
        }
        qWarning().noquote() << QStringLiteral(
            "The export's stop goes on after %1 s while its work still ends: it still waits for %2.")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(waited).count())
                                    .arg(stillAtWork());
    }
    stopWatch_.stop();
    if (progress_ && !progress_->isRunning()) {
        progress_->hideStopping();
    }
    // The conversion put its file in place, if at all, before it finished (a late one is
    // removed by the end's own watch, removeDVDTitle).
    if (!isWorking() && shareType_ == kExportShareDVD && !exportVideoPath_.isEmpty()) {
        QFile::remove(exportVideoPath_);
    }
    const std::vector<std::function<void()>> waiting = std::exchange(stopped_, {});
    for (const std::function<void()>& then : waiting) {
        then();
    }
}
