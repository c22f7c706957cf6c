/*
 * Runs the movie helper with the task name as its first argument, followed by the task's own. One
 * way hands the started process to the caller; the other goes through LMHelperPrograms, waits for
 * the end and reduces the outcome to a bool, which changeRate builds on.
 */
#include "QuorvinMedia/tasks/LMMovieHelperTask.h"

#include "QuorvinMedia/tasks/LMHelperPrograms.h"

#include <QDebug>
#include <QFileInfo>

std::unique_ptr<QProcess> LMMovieHelperTask::launchMovieHelperTask(
    const QString& taskName, const QStringList& arguments)
{
    const QString path = LMHelperPrograms::pathOf(QString::fromLatin1(kProgramName));
    if (!LMHelperPrograms::exists(path)) {
        qWarning().noquote() << "app not exist" << path;
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(QStringList {taskName} + arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(30000)) {
        qWarning().noquote() << "helper" << kProgramName << "failed:" << process->errorString();
        // The process object is destroyed here, so the caller gets either a started process or
        // null.
        return nullptr;
    }
    return process;
}

bool LMMovieHelperTask::runMovieHelperTask(const QString& taskName, const QStringList& arguments)
{
    return LMHelperPrograms::run(QString::fromLatin1(kProgramName), QStringList {taskName} + arguments)
        .succeeded();
}

bool LMMovieHelperTask::changeRate(const QString& source, const QString& destination, double rate)
{
    char formatted[64];
    // Six decimals: a rate of 1.5 is passed as "1.500000".
    std::snprintf(formatted, sizeof formatted, "%f", rate);
    if (!runMovieHelperTask(
            QString::fromLatin1(kRaterTaskName), {source, destination, QString::fromLatin1(formatted)})) {
        return false;
    }
    // Exit code 0 alone is not enough; a missing file also counts as failure.
    if (!QFileInfo::exists(destination)) {
        qWarning().noquote() << "helper" << kProgramName << "failed: no movie at" << destination;
        return false;
    }
    return true;
}
