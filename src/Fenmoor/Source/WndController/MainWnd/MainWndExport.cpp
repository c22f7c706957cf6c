#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ExportController/DVDExporterJob.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/LibraryExportBurner.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/View/Services/QtAlertSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <utility>

MainWndExport::MainWndExport(MainWndController& window, fm::Asker& asker, fm::FileChooser& chooser,
    fm::DesktopServices& desktop, ExportCoordinator::Services extra)
    : QObject(&window)
    , window_(window)
{
    extra.host = this;
    extra.asker = &asker;
    extra.chooser = &chooser;
    extra.desktop = &desktop;
    extra.window = &window;
    // The DVD side: the library's writers, and the DVD exporter, whose failures the
    // coordinator says; its burn-failed sheet hangs from the progress window.
    if (!extra.burner) {
        extra.burner = std::make_shared<LibraryExportBurner>();
    }
    if (!extra.dvdJobs) {
        extra.dvdJobs = [this, &asker, &desktop] {
            return std::make_unique<DVDExporterJob>(
                DVDExporter::Services {&asker, alertSheet_.get(), &desktop, true});
        };
    }
    coordinator_ = std::make_unique<ExportCoordinator>(std::move(extra));
    alertSheet_ = std::make_unique<fm::QtAlertSheet>(&coordinator_->progressWindow());
    window.setExportAction([this] { coordinator_->exportMovie(window_.btnExport()); });
    // A close asks before it stops an export, and waits for the stopped one's end.
    window.setExportStop(
        {[this] { return coordinator_->isExporting(); }, [this] { return coordinator_->isWorking(); },
            [this](std::function<void()> stopped) { coordinator_->stopExport(std::move(stopped)); }});
    // Quit while the progress window is in front: the same question as the window's own.
    connect(coordinator_.get(), &ExportCoordinator::quitRequested, &window, &MainWndController::requestQuit);
    buildExportMenu();
}

void MainWndExport::buildExportMenu()
{
    exportMenu_ = window_.menuBar()->addMenu(tr("E&xport"));
    const std::array<void (ExportCoordinator::*)(), 5> actions {&ExportCoordinator::exportToDVD,
        &ExportCoordinator::exportToiTunes, &ExportCoordinator::exportToMovie,
        &ExportCoordinator::exportToFacebook, &ExportCoordinator::exportToYouTube};
    for (int type = kExportShareDVD; type <= kExportShareYouTube; ++type) {
        const fm::exporting::ExportTarget* target = fm::exporting::target(type);
        const auto run = actions[static_cast<size_t>(type)];
        exportActions_[static_cast<size_t>(type)]
            = exportMenu_->addAction(target->menuTitle, this, [this, run] { (coordinator_.get()->*run)(); });
    }
    connect(exportMenu_, &QMenu::aboutToShow, this, &MainWndExport::updateExportActions);
    updateExportActions();
}

QAction* MainWndExport::exportAction(int shareType) const
{
    return shareType >= 0 && shareType < static_cast<int>(exportActions_.size())
        ? exportActions_[static_cast<size_t>(shareType)]
        : nullptr;
}

void MainWndExport::updateExportActions()
{
    const bool can = !coordinator_->isExporting() && getVideoLength() > ExportCoordinator::kShortestTimeline;
    for (QAction* action : exportActions_) {
        action->setEnabled(can);
    }
}

MainWndExport::~MainWndExport()
{
    // Closing in the middle of an export: the conversion is cancelled, and frames still
    // being made on the work thread ask this host; let them finish before it goes.
    window_.setExportStop({});
    const bool exporting = coordinator_->isExporting();
    coordinator_.reset();
    if (exporting) {
        OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
    }
}

double MainWndExport::getVideoLength()
{
    return window_.getVideoLength();
}

QImage MainWndExport::getVideoImageAtTime(double seconds)
{
    return window_.getVideoImageAtTime(seconds);
}

DeferredFrame MainWndExport::getVideoFrameAtTime(double seconds)
{
    return window_.getVideoFrameAtTime(seconds);
}

std::vector<fm::exporting::ExportAudioClip> MainWndExport::exportAudioClips()
{
    TimelinePorts& t = window_.tracks();
    const auto line
        = [](const std::unique_ptr<MusicTrackPort>& track) { return track ? track->musicLine() : nullptr; };
    std::vector<fm::exporting::ExportAudioClip> clips
        = fm::exporting::ExportAudioPieces::clipsOf({line(t.music), line(t.videoSound), line(t.voiceover)});
    // A video clip's sound is read from the project folder's copy of its movie: what the
    // export says of it names the file the person brought in.
    QHash<QString, QString> names;
    for (const MainWndController::MediaClip& clip : window_.projectMedia()) {
        for (const QString& path : clip.entry.paths) {
            if (!clip.entry.name.isEmpty()) {
                names.insert(path, clip.entry.name);
            }
        }
    }
    for (fm::exporting::ExportAudioClip& clip : clips) {
        clip.name = names.value(clip.path);
    }
    return clips;
}

void MainWndExport::mediaFoundReadable(const std::vector<fm::MediaEntry>& readable)
{
    // A clip whose file is back is drawn again in the movie.
    window_.markReadable(readable);
}

std::vector<ExportHost::MediaUse> MainWndExport::exportMedia()
{
    std::vector<MediaUse> uses;
    for (const MainWndController::MediaClip& clip : window_.projectMedia()) {
        const fm::MediaEntry& entry = clip.entry;
        for (const QString& path : entry.paths) {
            MediaUse use;
            use.clip = entry.place;
            use.path = path;
            use.picture = entry.kind == fm::MediaKind::Picture;
            use.sound = entry.kind == fm::MediaKind::Sound;
            use.movie = entry.kind == fm::MediaKind::Movie;
            use.name = entry.name;
            // As far as the clip plays into its file: the check finds a file whose data
            // ends before that wanting, rather than the movie going silent or black there.
            if (clip.sound) {
                use.reach = clip.sound->trimEnd_();
            } else if (const auto motion = use.movie && clip.photo ? clip.photo->oMotionItem() : nullptr) {
                use.reach = motion->dDuration();
            }
            uses.push_back(use);
        }
        if (entry.paths.isEmpty()) {
            uses.push_back({entry.place, QString(), false, false, false, entry.name});
        }
    }
    return uses;
}

void MainWndExport::saveProject()
{
    window_.saveProjectInMain();
}

void MainWndExport::whenImportsPlaced(std::function<void(bool placed)> then)
{
    window_.whenImportsPlaced(std::move(then));
}

void MainWndExport::whenProjectFilesSettled(std::function<void()> then)
{
    // A sound import under way has its clip in the movie; the progress window is up
    // meanwhile (its Cancel ends the run).
    window_.whenImportsPlacedUnseen(
        [this, then = std::move(then)]() mutable { window_.projectStore().whenIdle(std::move(then)); });
}

void MainWndExport::renewSmallImages(std::function<void()> then)
{
    window_.renewSmallImages(std::move(then));
}

void MainWndExport::pausePreview()
{
    window_.pausePlay();
}

void MainWndExport::stopVoiceoverRecording()
{
    if (VoiceoverRecordControl* voiceover = window_.voiceoverRecordControl();
        voiceover && voiceover->isRecordingVoiceover()) {
        voiceover->stopAudioRecord();
    }
}

void MainWndExport::flushPhotoAudioPlay()
{
    window_.flushPhotoAudioPlay();
}

QString MainWndExport::clipAtTime(double seconds)
{
    const std::shared_ptr<const PhotoTrackBlocks> track = blocks_.get();
    if (!track) {
        return {};
    }
    int position = 0;
    double start = 0.0;
    for (const PhotoTrackBlocks::Block& block : *track->snapshot()) {
        const fm::ArchivablePtr data = block.view ? block.view->playData_() : nullptr;
        std::vector<std::shared_ptr<PhotoLineItem>> clips;
        if (auto slide = std::dynamic_pointer_cast<SlideLineItem>(data)) {
            clips = slide->mtAryPhotoLineItems();
        } else if (auto clip = std::dynamic_pointer_cast<PhotoLineItem>(data)) {
            clips.push_back(clip);
        }
        const double end = start + block.fSlideDuration_;
        if (seconds >= start && seconds <= end && !clips.empty()) {
            QStringList said;
            for (const std::shared_ptr<PhotoLineItem>& clip : clips) {
                ++position;
                // Named by the file the person brought in, as the opening names it; its
                // path is the project folder's copy of it ("Video1"), no name of theirs.
                const bool video = clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo;
                said << QStringLiteral("%1, \u201c%2\u201d")
                            .arg(fm::photoTrackPlace(position, video), clip->originalFileName());
            }
            return said.join(QStringLiteral("; "));
        }
        position += static_cast<int>(clips.size());
        start = end;
    }
    return {};
}

void MainWndExport::clearPlay()
{
    if (window_.tracks().photo) {
        blocks_.set(window_.tracks().photo->trackBlocks());
    }
    window_.playControl().clearPlay();
}
