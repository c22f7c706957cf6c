/*
 * Takes a step through its single run and publishes the outcome. start calls the subclass's run,
 * which uses runTool and fail to fill the two strings, and the result is stored last. Until then
 * both strings read as empty from outside.
 */
#include "QuorvinDVDMake/DVDStep.h"

#include "QuorvinDVDMake/DVDTool.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

DVDStep::~DVDStep() = default;

void DVDStep::start()
{
    // A second call returns at once, even while the first is still running, and does not touch the
    // result.
    if (started_.exchange(true)) {
        return;
    }
    Result r = Result::Cancelled;
    if (!isCancelled()) {
        r = prepared_ ? run() : fail(QStringLiteral("the step was started without being prepared"));
    }
    // This atomic store must follow all writes to the strings: a thread that sees the new result
    // then also sees their final text.
    result_.store(r);
}

QString DVDStep::errorString() const
{
    return result_.load() == Result::NotRun ? QString() : error_;
}

QString DVDStep::toolOutput() const
{
    return result_.load() == Result::NotRun ? QString() : toolOutput_;
}

DVDStep::Result DVDStep::fail(const QString& why)
{
    error_ = why;
    qWarning().noquote() << QStringLiteral("\nError In: DVD authoring\n%1").arg(why);
    return Result::Failed;
}

int64_t DVDStep::filesSize(const QString& folder)
{
    int64_t total = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // QFileInfo follows a link to the file it names; a dangling link counts 0.
        total += entry.exists() ? entry.size() : 0;
    }
    return total;
}

DVDStep::Result DVDStep::runTool(QProcess& process, const QString& tool)
{
    QString output;
    const DVDToolRun::Outcome outcome = DVDToolRun::run(process, cancelled_, &output);
    // Kept before the outcome is examined, so the text is available after a crash or cancellation
    // too.
    toolOutput_ = output;
    switch (outcome) {
    case DVDToolRun::Outcome::Finished:
        return Result::Ok;
    case DVDToolRun::Outcome::Cancelled:
        return Result::Cancelled;
    case DVDToolRun::Outcome::FailedToStart:
        return fail(QStringLiteral("%1 could not be started (%2): check the package %3.")
                        .arg(tool, output.trimmed(), DVDTool::packageOf(tool)));
    case DVDToolRun::Outcome::Crashed:
        break;
    }
    return fail(QStringLiteral("%1 stopped unexpectedly.").arg(tool));
}
