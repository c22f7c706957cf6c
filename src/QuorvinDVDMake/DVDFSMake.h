#pragma once
// DVDFSMake: authors the DVD-Video folder "dvd.dvdmedia" (with its VIDEO_TS) in the work
// folder with dvdauthor, from the titles "title<n>.dvd" and finished menus "menu<n>.dvd"
// that lie there.
//
// dvd(project, work) prepares the run; start() writes the project's dvdauthor text as
// "author.xml", runs `dvdauthor -x author.xml -o dvd.dvdmedia` in the work folder with the
// project's TV system, and removes author.xml. The step fails (and removes dvd.dvdmedia)
// when dvdauthor exits non-zero or leaves no VIDEO_TS/VIDEO_TS.IFO, and fails before
// dvdauthor runs when the project cannot be authored (DVDLibrary::authoringProblem).
//
// Threads and lifecycle: see DVDStep. The project must not change while the step runs.

#include "QuorvinDVDMake/DVDStep.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class DVDLibrary;

class DVDFSMake : public DVDStep {
public:
    void dvd(const std::shared_ptr<DVDLibrary>& project, const QString& work);

    int64_t totalSize() const { return totalSize_.load(); }
    // The VIDEO_TS folder inside "dvd.dvdmedia".
    QString output() const { return output_.get(); }

protected:
    // Bytes in VIDEO_TS / max(1, bytes of the files in the work folder when it started).
    double measuredProgress() const override;
    Result run() override;

private:
    std::shared_ptr<DVDLibrary> project_;
    QString work_;
    std::atomic<int64_t> totalSize_ {0};
    fm::Guarded<QString> output_;
};
