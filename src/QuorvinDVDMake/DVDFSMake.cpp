/*
 * Runs dvdauthor over the project's XML and judges the result. dvd() stores the project and the
 * paths and must come before run(), which checks the project, clears old output, writes the XML,
 * runs the tool and tidies up. The steps share one Result, so after a failure the later work is
 * skipped but the clean-up still happens.
 */
#include "QuorvinDVDMake/DVDFSMake.h"

#include "QuorvinDVDMake/DVDLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const char* const kAuthorXml = "author.xml";
const char* const kDvdFolder = "dvd.dvdmedia";

} // namespace

void DVDFSMake::dvd(const std::shared_ptr<DVDLibrary>& project, const QString& work)
{
    project_ = project;
    work_ = work;
    output_.set(QDir(work).absoluteFilePath(QString::fromLatin1(kDvdFolder) + QStringLiteral("/VIDEO_TS")));
    prepared_ = true;
}

// For example, 3,000,000 bytes written with a total of 4,000,000 gives 0.75. Before run() has
// stored a total, the divisor is 1, not 0.
double DVDFSMake::measuredProgress() const
{
    const QString folder = output();
    if (folder.isEmpty()) {
        return 0;
    }
    return static_cast<double>(filesSize(folder)) / static_cast<double>(std::max<int64_t>(1, totalSize()));
}

DVDStep::Result DVDFSMake::run()
{
    if (!project_) {
        return fail(QStringLiteral("No disc was given."));
    }
    // Both early failures return before a file is touched, so a folder from an earlier run stays
    // as it was.
    const QString problem = project_->authoringProblem();
    if (!problem.isEmpty()) {
        return fail(problem);
    }
    const QDir work(work_);
    totalSize_.store(filesSize(work_));
    const QString dvdFolder = work.absoluteFilePath(QString::fromLatin1(kDvdFolder));
    const QString xmlPath = work.absoluteFilePath(QString::fromLatin1(kAuthorXml));
    // dvdauthor adds to a folder that is there already: start from nothing.
    QDir(dvdFolder).removeRecursively();

    Result r = Result::Ok;
    {
        QFile::remove(xmlPath);
        QSaveFile file(xmlPath);
        const QByteArray bytes = project_->authorContent().toUtf8();
        // QSaveFile puts the text in place only at commit(), so a short write leaves no
        // half-written author.xml for dvdauthor to read.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            r = fail(QStringLiteral("Cannot write %1: %2").arg(xmlPath, file.errorString()));
        }
    }
    if (r == Result::Ok) {
        QString error;
        const auto process = project_->task(QStringLiteral("dvdauthor"), work_,
            {QStringLiteral("-x"), QString::fromLatin1(kAuthorXml), QStringLiteral("-o"),
                QString::fromLatin1(kDvdFolder)},
            &error);
        if (!process) {
            r = fail(error);
        } else {
            r = runTool(*process, QStringLiteral("dvdauthor"));
            // The exit code counts only if runTool gave Ok; its other results are passed on
            // unchanged. The tool's output is filled in last, so a percent sign and digit in it
            // are not taken for a placeholder.
            if (r == Result::Ok && process->exitCode() != 0) {
                r = fail(QStringLiteral("dvdauthor failed (exit code %1): %2")
                             .arg(process->exitCode())
                             .arg(lastToolOutput().trimmed()));
            } else if (r == Result::Ok && !QFileInfo(output() + QStringLiteral("/VIDEO_TS.IFO")).isFile()) {
                r = fail(
                    QStringLiteral("dvdauthor wrote no VIDEO_TS.IFO: %1").arg(lastToolOutput().trimmed()));
            }
        }
    }
    QFile::remove(xmlPath);
    // A partly authored folder must not pass for a finished one in a later step.
    if (r != Result::Ok) {
        QDir(dvdFolder).removeRecursively();
    }
    return r;
}
