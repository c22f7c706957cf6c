/*
 * Finds a command-line tool by name, prepares a QProcess for it and runs that process to its end
 * on the calling thread. process() relies on locate() and turns an empty path into a message
 * naming the package; the unstarted process then goes to DVDToolRun::run, which waits in short
 * slices to notice a cancel flag. The override folder is the one shared state, read at each
 * lookup, so changing it does not affect a process already made.
 */
#include "QuorvinDVDMake/DVDTool.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

fm::Guarded<QString>& overrideFolderStore()
{
    static fm::Guarded<QString> folder;
    return folder;
}

QString executableFolder()
{
    // applicationDirPath() needs an application object; without one, the /proc/self/exe link is
    // resolved to the real file.
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QString();
}

QString executableIn(const QString& folder, const QString& name)
{
    // QDir treats an empty path as the current directory, so without this check a tool lying there
    // would be picked up.
    if (folder.isEmpty()) {
        return {};
    }
    const QFileInfo info(QDir(folder).filePath(name));
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// How long a tool that was asked to stop may take before it is killed.
constexpr int kTerminateGraceMs = 400;
// How often the wait looks at the cancel flag.
constexpr int kPollMs = 25;

} // namespace

void DVDTool::setOverrideFolder(const QString& folder)
{
    overrideFolderStore().set(folder);
}

QString DVDTool::overrideFolder()
{
    return overrideFolderStore().get();
}

QString DVDTool::locate(const QString& name)
{
    // A tool name is a plain file name, never a path.
    if (name.isEmpty() || name.contains(u'/')) {
        return {};
    }
    const QString forced = overrideFolder();
    if (!forced.isEmpty()) {
        // There is no fallback from here: a tool missing in the override folder counts as not
        // found, even if PATH has it.
        return executableIn(forced, name);
    }
    const QString beside = executableIn(executableFolder(), name);
    return beside.isEmpty() ? QStandardPaths::findExecutable(name) : beside;
}

QString DVDTool::packageOf(const QString& name)
{
    if (name == QLatin1String("mkisofs") || name == QLatin1String("genisoimage")) {
        return QStringLiteral("genisoimage");
    }
    if (name == QLatin1String("dvdauthor") || name == QLatin1String("spumux")) {
        return QStringLiteral("dvdauthor");
    }
    return name;
}

QString DVDTool::notFoundMessage(const QString& name)
{
    return QStringLiteral("%1 was not found: install the package %2.").arg(name, packageOf(name));
}

std::unique_ptr<QProcess> DVDTool::process(
    const QString& name, const QString& folder, const QStringList& arguments, QString* error)
{
    const QString program = locate(name);
    if (program.isEmpty()) {
        if (error) {
            *error = notFoundMessage(name);
        }
        return nullptr;
    }
    auto p = std::make_unique<QProcess>();
    p->setProgram(program);
    p->setArguments(arguments);
    p->setWorkingDirectory(folder);
    return p;
}

DVDToolRun::Outcome DVDToolRun::run(
    QProcess& process, const std::atomic<bool>& cancelled, QString* errorOutput)
{
    const QString tool = QFileInfo(process.program()).fileName();
    if (cancelled.load()) {
        return Outcome::Cancelled;
    }
    process.start();
    if (!process.waitForStarted(-1)) {
        if (errorOutput) {
            *errorOutput = process.errorString();
        }
        return Outcome::FailedToStart;
    }
    bool stopped = false;
    while (process.state() != QProcess::NotRunning) {
        // Waiting also drains the tool's pipes, so a talkative tool does not block on a full one.
        // A tool that ends within this slice leaves the loop before the flag is read, and so
        // counts as finished, not cancelled.
        if (process.waitForFinished(kPollMs)) {
            break;
        }
        if (cancelled.load() && !stopped) {
            stopped = true;
            process.terminate();
            // From the flag being set, a tool that ignores terminate() is killed after about 25 +
            // 400 ms; the last wait has no limit, so that the process is gone before run()
            // returns.
            if (!process.waitForFinished(kTerminateGraceMs)) {
                process.kill();
                process.waitForFinished(-1);
            }
        }
    }
    // Tools whose standard output is not redirected to a file tell about their work there.
    const QString err
        = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts)) {
        qCInfo(fmLog).noquote() << tool + QStringLiteral(": ") + line.trimmed();
    }
    if (errorOutput) {
        *errorOutput = err;
    }
    // Tested before the exit status, because a tool ended by a signal would otherwise be reported
    // as Crashed.
    if (stopped) {
        return Outcome::Cancelled;
    }
    return process.exitStatus() == QProcess::NormalExit ? Outcome::Finished : Outcome::Crashed;
}
