/*
 * Hands the job's calls to a DVDExporter and adds one state of its own, the refusal of a writer
 * that cannot burn. While refused_ holds text, the job reports itself finished and failed with
 * that text, whatever the exporter says. buildDVDMenu clears it, so a new round begins there,
 * before a start call.
 */
#include "Fenmoor/Source/ExportController/DVDExporterJob.h"

#include "Fenmoor/Source/ExportController/LibraryExportBurner.h"
#include "QuorvinDVDMake/DVDLibrary.h"

#include <algorithm>

namespace {

// The export coordinator says why a DVD failed; the exporter keeps its other panels.
DVDExporter::Services reportedByCaller(DVDExporter::Services services)
{
    // Changes the copy taken by value; the caller's services keep their setting.
    services.callerReportsFailure = true;
    return services;
}

} // namespace

DVDExporterJob::DVDExporterJob(const DVDExporter::Services& services)
    : exporter_(DVDExporter::create(reportedByCaller(services)))
{ }

DVDExportJobFactory DVDExporterJob::factory(const DVDExporter::Services& services)
{
    // The services are captured by copy, so the factory may outlive the argument. Each call makes
    // a job with an exporter of its own.
    return [services] { return std::make_unique<DVDExporterJob>(services); };
}

void DVDExporterJob::buildDVDMenu(const std::shared_ptr<DVDMenu>& menu, int aspect, int tvStandard)
{
    // A refusal left from an earlier round would make the new one look finished at once.
    refused_.clear();
    exporter_->buildDVDMenu(menu, aspect, tvStandard);
}

LMFFMovieFileOutputFormat DVDExporterJob::dvdVideoFormat() const
{
    return exporter_->dvdVideoFormat();
}

DVDExportJob::TitleFrameTap DVDExporterJob::startMenusFromTitle(double seconds)
{
    return exporter_->startMenusFromTitle(seconds);
}

double DVDExporterJob::menuLength() const
{
    double seconds = 0.0;
    if (const auto project = exporter_->dvd()) {
        for (const auto& page : project->menus()) {
            // A missing page or a negative duration adds nothing: pages of 30 s, null and 15 s
            // give 45. Without a project the sum stays 0.
            seconds += page ? std::max(0.0, page->duration()) : 0.0;
        }
    }
    return seconds;
}

void DVDExporterJob::startBurnDVDVideo(
    const QString& titleFile, const QString& outputPath, const QString& name)
{
    exporter_->startBurnDVDVideo(titleFile, outputPath, name);
}

void DVDExporterJob::startBurnDVDVideoToDisc(
    const QString& titleFile, ExportBurner& burner, const QString& name)
{
    // The exporter needs the library burner behind the writer, which the ExportBurner interface is
    // not asked for here; the cast finds out whether this writer has one.
    auto* library = dynamic_cast<LibraryExportBurner*>(&burner);
    if (!library) {
        refused_ = QStringLiteral("This DVD writer cannot be used for burning.");
        // The exporter may already be at work on menus begun with startMenusFromTitle, so it is
        // told to stop.
        exporter_->cancel();
        return;
    }
    exporter_->startBurnDVDVideo(titleFile, library->dvdBurn(), name);
}

bool DVDExporterJob::isFinished() const
{
    return !refused_.isEmpty() || exporter_->isFinished();
}

bool DVDExporterJob::isFailed() const
{
    if (!refused_.isEmpty()) {
        return true;
    }
    // The outcome is judged only after the end, so a running job is not reported as failed. A
    // cancelled one counts as failed, as does anything else but success.
    return isFinished() && exporter_->outcome().kind != DVDExporter::Outcome::Kind::Succeeded;
}

QString DVDExporterJob::errorString() const
{
    if (!refused_.isEmpty()) {
        return refused_;
    }
    const DVDExporter::Outcome outcome = exporter_->outcome();
    if (outcome.kind == DVDExporter::Outcome::Kind::Cancelled) {
        return QStringLiteral("The DVD was cancelled.");
    }
    // A known step goes before the message, as "step: message".
    return outcome.failedStep.isEmpty() ? outcome.message
                                        : outcome.failedStep + QStringLiteral(": ") + outcome.message;
}

double DVDExporterJob::progress() const
{
    return exporter_->progress();
}

void DVDExporterJob::cancel()
{
    exporter_->cancel();
}

bool DVDExporterJob::isIdle() const
{
    // Asks the exporter even after a refusal: the job is then finished at once, while the exporter
    // may still be stopping.
    return exporter_->isIdle();
}

QString DVDExporterJob::stillAtWork() const
{
    return exporter_->stillAtWork();
}

void DVDExporterJob::setFinishedHandler(std::function<void()> handler)
{
    // The wrapper owns the handler and drops the outcome, which the job's users read through
    // isFailed and errorString. An empty handler is accepted and does nothing.
    exporter_->setFinishedHandler([handler = std::move(handler)](const DVDExporter::Outcome&) {
        if (handler) {
            handler();
        }
    });
}
