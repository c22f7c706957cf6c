#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/MediaData.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "QuorvinDVDMake/DVDBurn.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Dispatch.h"

#include <QDebug>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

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

DVDExporter::~DVDExporter() = default;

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
    return MediaData::mediaDataWithPath(path);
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
    const auto title = createNewTitleByPath(moviePath);
    if (!title || work.isEmpty()) {
        if (services_.asker && !services_.callerReportsFailure) {
            services_.asker->ask(
                fm::AskRequest {QStringLiteral("Convert failed"), QString(), {QStringLiteral("OK")}});
        }
        Outcome failed;
        failed.kind = Outcome::Kind::Failed;
        failed.failedStep = QStringLiteral("Convert failed");
        failed.message = title ? QStringLiteral("The private temporary folder cannot be made.")
                               : QStringLiteral("%1 has no video or lasts under one second.").arg(moviePath);
        // Released at once, so that the caller's poll ends.
        finish(failed);
        return false;
    }
    title->setOutputTitleFile(moviePath);
    project->setTitles({title});
    project->updateDVDMenu();
    outputfolder_.set(folder);
    outputIso_.set(iso);

    auto workflow = std::make_shared<BurnDVDWorkflow>();
    workflow->setServices({services_.asker, services_.sheet, services_.callerReportsFailure});
    workflow->burn(project, name, work, folder, iso, burner);
    workFolder_.set(workflow->workFolder());
    workflow_.set(workflow);
    std::thread([self = shared_from_this(), workflow] {
        ExporterDelegate delegate([self, workflow] {
            fm::dispatch::mainQueue([self, workflow] { self->workflowEnded(workflow); });
        });
        workflow->setDelegate(&delegate);
        workflow->start();
        workflow->setDelegate(nullptr);
    }).detach();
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
    if (services_.desktop && outcome.kind == Outcome::Kind::Succeeded) {
        // The image first, then the folder; only what was written and is there.
        for (const QString& target : {outputIso(), outputfolder()}) {
            if (!target.isEmpty() && outcome.writtenTargets.contains(target) && QFileInfo::exists(target)) {
                services_.desktop->revealFile(target);
            }
        }
    }
    finish(outcome);
}

void DVDExporter::finish(const Outcome& outcome)
{
    outcome_.set(outcome);
    workflow_.set(nullptr);
    dvd_.set(nullptr);
    hasProject_.store(false);
    if (finishedHandler_) {
        finishedHandler_(outcome);
    }
}

void DVDExporter::cancel()
{
    if (const auto workflow = workflow_.get()) {
        workflow->cancel();
    }
}

double DVDExporter::progress() const
{
    const auto workflow = workflow_.get();
    return workflow ? workflow->progress() : 0.0;
}
