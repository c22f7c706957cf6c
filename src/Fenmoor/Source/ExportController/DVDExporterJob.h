#pragma once
// DVDExporterJob: the export coordinator's DVD job over the application's DVD exporter.
// A disc is burned with the library burner behind the export window's writer
// (LibraryExportBurner); any other writer cannot burn and the job ends failed.
//
//     services.dvdJobs = DVDExporterJob::factory({asker, alertSheet, desktop});
//
// Threads: as DVDExportJob (the exporter's build runs on its own thread).

#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/ExportController/DVDExportJob.h"

class DVDExporterJob : public DVDExportJob {
public:
    explicit DVDExporterJob(const DVDExporter::Services& services);
    static DVDExportJobFactory factory(const DVDExporter::Services& services);

    void buildDVDMenu(const std::shared_ptr<DVDMenu>& menu, int aspect, int tvStandard) override;
    LMFFMovieFileOutputFormat dvdVideoFormat() const override;
    TitleFrameTap startMenusFromTitle(double seconds) override;
    double menuLength() const override;
    void startBurnDVDVideo(const QString& titleFile, const QString& outputPath, const QString& name) override;
    void startBurnDVDVideoToDisc(
        const QString& titleFile, ExportBurner& burner, const QString& name) override;
    bool isFinished() const override;
    bool isFailed() const override;
    QString errorString() const override;
    double progress() const override;
    void cancel() override;
    bool isIdle() const override;
    QString stillAtWork() const override;
    void setFinishedHandler(std::function<void()> handler) override;

    const std::shared_ptr<DVDExporter>& exporter() const { return exporter_; }

private:
    std::shared_ptr<DVDExporter> exporter_;
    QString refused_;
};
