#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/Convert/MediaData.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "QuorvinDVDMake/DVDBurn.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

class ExporterDelegate final : public BurnDVDWorkflowDelegate {
public:
    explicit ExporterDelegate(std::function<void()> ended)
        : ended_(std::move(ended))
    { }
    void burnWorkflowFinished(BurnDVDWorkflow*) override { ended_(); }

private:
    std::function<void()> ended_;
};

} // namespace

std::shared_ptr<DVDExporter> DVDExporter::create(const Services& services)
{
    return std::shared_ptr<DVDExporter>(new DVDExporter(services));
}

std::shared_ptr<DVDExporter> DVDExporter::create()
{
    return create(Services {});
}

DVDExporter::DVDExporter(const Services& services)
    : services_(services)
{ }

DVDExporter::~DVDExporter()
{
    // A menu still being made waits for frames no one will hand it any more.
    if (const auto ahead = ahead_.get()) {
        ahead->cancel();
    }
}

QString DVDExporter::workPath()
{
    const QString root = FileManagerExtention::temporaryRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/temp/dvd-temp-work");
}

QImage DVDExporter::fitFrameToDisc(const QImage& frame, float discAspect)
{
    if (frame.isNull() || frame.height() <= 0 || discAspect <= 0.0f) {
        return frame;
    }
    const double frameAspect = static_cast<double>(frame.width()) / frame.height();
    if (std::abs(frameAspect - discAspect) < 0.01) {
        return frame;
    }
    // A canvas of the disc's aspect that holds the whole frame at its own pixel size.
    QSize canvas = frame.size();
    if (frameAspect > discAspect) {
        canvas.setHeight(static_cast<int>(std::lround(frame.width() / static_cast<double>(discAspect))));
    } else {
        canvas.setWidth(static_cast<int>(std::lround(frame.height() * static_cast<double>(discAspect))));
    }
    QImage fitted(canvas, QImage::Format_RGB32);
    fitted.fill(Qt::black);
    QPainter painter(&fitted);
    painter.drawImage(
        QPoint((canvas.width() - frame.width()) / 2, (canvas.height() - frame.height()) / 2), frame);
    painter.end();
    return fitted;
}

QImage DVDExporter::fitFrameToDiscPicture(const QImage& frame, float discAspect, const QSize& picture)
{
    if (frame.isNull() || picture.isEmpty() || discAspect <= 0.0f) {
        return frame;
    }
    // Where the frame lands in the stored picture: the whole width or the whole height of
    // what the disc shows, the other side as the frame's aspect asks, centred.
    const double frameAspect = static_cast<double>(frame.width()) / frame.height();
    QRect placed(QPoint(0, 0), picture);
    if (frameAspect > discAspect + 0.01) {
        placed.setHeight(std::clamp(
            static_cast<int>(std::lround(picture.height() * discAspect / frameAspect)), 1, picture.height()));
        placed.moveTop((picture.height() - placed.height()) / 2);
    } else if (frameAspect < discAspect - 0.01) {
        placed.setWidth(std::clamp(
            static_cast<int>(std::lround(picture.width() * frameAspect / discAspect)), 1, picture.width()));
        placed.moveLeft((picture.width() - placed.width()) / 2);
    }
    // Premultiplied pixels read as opaque ones: a translucent pixel comes out as if drawn
    // on black, and the scaled frame needs no look for translucency on its way to the
    // converter. `source` holds the bytes the view reads.
    const QImage source
        = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_RGB32
        ? frame
        : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage opaque(
        source.constBits(), source.width(), source.height(), source.bytesPerLine(), QImage::Format_RGB32);
    // Smooth scaling writes opaque pixels of its own; a copy keeps the fourth bytes.
    const bool copied = opaque.size() == placed.size();
    const QImage scaled
        = copied ? opaque : opaque.scaled(placed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!copied && placed.size() == picture) {
        return scaled;
    }
    QImage fitted(picture, QImage::Format_RGB32);
    if (placed.size() != picture) {
        fitted.fill(Qt::black);
    }
    for (int y = 0; y < placed.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(fitted.scanLine(placed.top() + y)) + placed.left();
        if (copied) {
            for (int x = 0; x < placed.width(); ++x) {
                to[x] = from[x] | 0xff000000u;
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(placed.width()) * 4);
        }
    }
    return fitted;
}

void DVDExporter::buildDVDMenu(const std::shared_ptr<DVDMenu>& page, int aspect, int format)
{
    auto project = std::make_shared<DVDLibrary>();
    project->setCurrentMenu(page);
    project->setDvdBitrate(8000);
    project->setAspectType(aspect == 1 ? 1 : 0);
    project->setFormat(format != 0 ? 1 : 0);
    project->setLoopVideo(true);
    dvd_.set(project);
    hasProject_.store(true);
    outcome_.set({});
}

LMFFMovieFileOutputFormat DVDExporter::dvdVideoFormat() const
{
    const auto project = dvd();
    return project ? dvdext::dvdVideoFormat(*project) : LMFFMovieFileOutputFormat {};
}

std::shared_ptr<MediaData> DVDExporter::createMediaWithPath(const QString& path)
{
    // The title the export has just converted and closed: reading it through to measure
    // it would hold the build back by a read of the whole title.
    return MediaData::mediaDataWithWrittenFile(path);
}

std::shared_ptr<DVDTitleData> DVDExporter::createNewTitleByPath(const QString& path)
{
    const auto media = createMediaWithPath(path);
    const auto movie = media ? media->movie() : nullptr;
    const auto ff = media ? media->ffmovie() : nullptr;
    if (!movie || !ff || !movie->hasVideo() || lm_ff_time_to_double(ff->duration()) < 1.0) {
        return nullptr;
    }
    auto title = std::make_shared<DVDTitleData>();
    title->setName(media->name());
    title->setMediaArray({media});
    return title;
}

DVDExporter::TitleFrameTap DVDExporter::startMenusFromTitle(double seconds)
{
    if (const auto old = ahead_.get()) {
        old->cancel();
        ahead_.set(nullptr);
    }
    const auto project = dvd();
    const QString work = workPath();
    if (!project || !project->currentMenu() || !(seconds > 0.0) || work.isEmpty()) {
        return {};
    }
    // The pages laid out for the title to come; it gets its movie when it is written.
    auto title = std::make_shared<DVDTitleData>();
    project->setTitles({title});
    project->updateDVDMenu();
    const auto pages = project->menus();
    std::vector<DVDTitleRoad::Slot> shownIn;
    for (const auto& page : pages) {
        // As the menu video measures its length, and as it prepares its slots.
        const auto length
            = static_cast<fftime>(page->duration() * static_cast<double>(lm_default_time_base()));
        for (const auto& item : page->titleItems()) {
            if (item->type() == DVDMenuItemTypeTitleFrame && item->isValid()
                && item->jump().title() == title) {
                shownIn.push_back({length, item->titleSlotPixels()});
            }
        }
    }
    if (pages.empty()) {
        return {};
    }
    const LMFFMovieFileOutputFormat format = dvdVideoFormat();
    auto road = std::make_shared<DVDTitleRoad>(
        DVDTitleRoad::Timing {static_cast<fftime>(seconds * 1000000.0), format.framerate, format.frameTime},
        shownIn);
    title->setRoad(road);
    const QString folder
        = work + QStringLiteral("/menus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto ahead = DVDMenuAhead::create(project, title, format, folder);
    std::weak_ptr<DVDExporter> weakSelf = weak_from_this();
    std::weak_ptr<DVDMenuAhead> weakAhead = ahead;
    ahead->setFailureHandler([weakSelf, weakAhead] {
        fm::dispatch::mainQueue([weakSelf, weakAhead] {
            const auto self = weakSelf.lock();
            const auto failed = weakAhead.lock();
            if (self && failed) {
                self->menusFailed(failed);
            }
        });
    });
    ahead_.set(ahead);
    // The exporter lets the making go at its end, when its thread may still be ending.
    aheadEnded_.set(ahead->threadEnded());
    ahead->start();
    return [road](fftime t, const QImage& frame) { road->take(t, frame); };
}

void DVDExporter::menusFailed(const std::shared_ptr<DVDMenuAhead>& ahead)
{
    // Once the build runs, it meets the failure itself and tells it.
    if (ahead_.get() != ahead || workflow_.get() || !hasProject_.load()) {
        return;
    }
    Outcome failed;
    failed.kind = Outcome::Kind::Failed;
    failed.failedStep = ahead->failedStep();
    failed.message = ahead->errorString();
    if (services_.asker && !services_.callerReportsFailure) {
        services_.asker->ask(fm::AskRequest {QStringLiteral("The DVD could not be made."),
            QStringLiteral("%1: %2").arg(failed.failedStep, failed.message), {QStringLiteral("OK")},
            fm::AskStyle::Critical});
    }
    finish(failed);
}

std::shared_ptr<DVDTitleData> DVDExporter::takeConvertedTitle(const QString& moviePath)
{
    const auto project = dvd();
    const auto made = createNewTitleByPath(moviePath);
    if (!project || !made) {
        return nullptr;
    }
    const auto ahead = ahead_.get();
    if (ahead && ahead->title()) {
        // The pages were laid out for this title while it converted: it gets its movie.
        const auto title = ahead->title();
        title->setName(made->name());
        title->setMediaArray(made->mediaArray());
        if (const auto road = title->road()) {
            road->close(); // every frame has come
        }
        title->setOutputTitleFile(moviePath);
        return title;
    }
    made->setOutputTitleFile(moviePath);
    project->setTitles({made});
    project->updateDVDMenu();
    return made;
}

bool DVDExporter::startBurnDVDVideo(const QString& moviePath, const QString& outputPath, const QString& name)
{
    // Case-sensitive, as the export window names its images.
    const bool image = QFileInfo(outputPath).suffix() == QLatin1String("iso");
    return start(moviePath, image ? QString() : outputPath, image ? outputPath : QString(), nullptr, name);
}

bool DVDExporter::startBurnDVDVideo(
    const QString& moviePath, const std::shared_ptr<DVDBurn>& burner, const QString& name)
{
    return start(moviePath, QString(), QString(), burner, name);
}

bool DVDExporter::start(const QString& moviePath, const QString& folder, const QString& iso,
    const std::shared_ptr<DVDBurn>& burner, const QString& name)
{
    const auto project = dvd();
    if (!project) {
        return false;
    }
    const QString work = workPath();
    const auto title = work.isEmpty() ? nullptr : takeConvertedTitle(moviePath);
    if (!title || work.isEmpty()) {
        if (services_.asker && !services_.callerReportsFailure) {
            services_.asker->ask(
                fm::AskRequest {QStringLiteral("Convert failed"), QString(), {QStringLiteral("OK")}});
        }
        Outcome failed;
        failed.kind = Outcome::Kind::Failed;
        failed.failedStep = QStringLiteral("Convert failed");
        failed.message = work.isEmpty()
            ? QStringLiteral("The private temporary folder cannot be made.")
            : QStringLiteral("%1 has no video or lasts under one second.").arg(moviePath);
        // Released at once, so that the caller's poll ends.
        finish(failed);
        return false;
    }
    const auto ahead = ahead_.get();
    outputfolder_.set(folder);
    outputIso_.set(iso);

    auto workflow = std::make_shared<BurnDVDWorkflow>();
    workflow->setServices({services_.asker, services_.sheet, services_.callerReportsFailure});
    workflow->setMenusMadeAhead(ahead);
    workflow->burn(project, name, work, folder, iso, burner);
    workFolder_.set(workflow->workFolder());
    workflow_.set(workflow);
    buildThreads_.fetch_add(1);
    try {
        fm::startWorkThread([self = shared_from_this(), workflow]() mutable {
            {
                const auto ended = [self, workflow] {
                    fm::dispatch::mainQueue([self, workflow] { self->workflowEnded(workflow); });
                };
                ExporterDelegate delegate(ended);
                workflow->setDelegate(&delegate);
                // The workflow ends each step's fault as that step's failure; anything
                // still let out ends the run here, with its end told all the same.
                bool told = false;
                fm::runCatching(
                    [&] {
                        workflow->start();
                        told = true;
                    },
                    [&](const QString& reason) {
                        qWarning().noquote() << "DVD workflow stopped:" << reason;
                    });
                workflow->setDelegate(nullptr);
                if (!told) {
                    fm::runCatching(ended, [](const QString&) {});
                }
            }
            // The build is over once this thread has let its workflow go: the last owner
            // of its steps (their converters, the menus made ahead) may be this thread.
            workflow.reset();
            self->buildThreads_.fetch_sub(1);
        });
    } catch (const std::system_error& e) {
        buildThreads_.fetch_sub(1);
        if (const QString folder = workflow->workFolder(); !folder.isEmpty()) {
            QDir(folder).removeRecursively();
        }
        Outcome failed;
        failed.kind = Outcome::Kind::Failed;
        failed.failedStep = QStringLiteral("start");
        failed.message = QStringLiteral("No thread could be started for the DVD: %1")
                             .arg(QString::fromLocal8Bit(e.what()));
        finish(failed);
        return false;
    }
    return true;
}

void DVDExporter::workflowEnded(const std::shared_ptr<BurnDVDWorkflow>& workflow)
{
    Outcome outcome;
    switch (workflow->outcome()) {
    case BurnDVDWorkflow::Outcome::Succeeded:
        outcome.kind = Outcome::Kind::Succeeded;
        break;
    case BurnDVDWorkflow::Outcome::Cancelled:
        outcome.kind = Outcome::Kind::Cancelled;
        break;
    default:
        outcome.kind = Outcome::Kind::Failed;
        break;
    }
    outcome.failedStep = workflow->failedStep();
    outcome.message = workflow->errorString();
    outcome.writtenTargets = workflow->writtenTargets();
    outcome.burnSuccess = workflow->burnSuccess();
    // Ended first, so that the caller's progress window is gone before anything is said.
    finish(outcome);
    if (outcome.kind != Outcome::Kind::Succeeded) {
        return;
    }
    // The image first, then the folder; only what was written and is there. Where the
    // desktop cannot show it, the person is told in words where it is.
    for (const QString& target : {outputIso(), outputfolder()}) {
        if (target.isEmpty() || !outcome.writtenTargets.contains(target) || !QFileInfo::exists(target)) {
            continue;
        }
        // The desktop may answer later: only while this export (and so its asker) is still there.
        const auto tell = [weak = weak_from_this(), target] {
            const std::shared_ptr<DVDExporter> exporter = weak.lock();
            if (exporter && exporter->services_.asker) {
                fm::tellWhereItIs(*exporter->services_.asker, kDVDReady, target);
            }
        };
        if (!services_.desktop || !services_.desktop->revealFile(target, tell)) {
            tell();
        }
    }
}

bool DVDExporter::isIdle() const
{
    const auto aheadEnded = aheadEnded_.get();
    return !workflow_.get() && buildThreads_.load() == 0 && (!aheadEnded || aheadEnded->load());
}

QString DVDExporter::stillAtWork() const
{
    QStringList still;
    if (const auto aheadEnded = aheadEnded_.get(); aheadEnded && !aheadEnded->load()) {
        still << QStringLiteral("the DVD's menus");
    }
    if (workflow_.get() || buildThreads_.load() > 0) {
        still << QStringLiteral("the DVD's build");
    }
    return still.isEmpty() ? QString() : still.join(QStringLiteral(" and ")) + QStringLiteral(" to stop");
}

void DVDExporter::finish(const Outcome& outcome)
{
    outcome_.set(outcome);
    if (const auto ahead = ahead_.get()) {
        ahead->cancel(); // what it made and the build did not take goes
        ahead_.set(nullptr);
    }
    workflow_.set(nullptr);
    dvd_.set(nullptr);
    hasProject_.store(false);
    // The menu pages' memory the heaps kept through the build goes back to the system.
    fm::dispatch::globalQueue([] { fm::returnFreedMemory(); });
    if (finishedHandler_) {
        finishedHandler_(outcome);
    }
}

void DVDExporter::cancel()
{
    if (const auto ahead = ahead_.get()) {
        ahead->cancel();
    }
    if (const auto workflow = workflow_.get()) {
        workflow->cancel();
    }
}

double DVDExporter::progress() const
{
    const auto workflow = workflow_.get();
    return workflow ? workflow->progress() : 0.0;
}
