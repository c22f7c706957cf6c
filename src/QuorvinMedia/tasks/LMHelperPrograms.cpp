/*
 * Finds helper programs and runs one at a time per call, blocking the caller until it ends. A call
 * resolves the name, checks the file, starts the process, then loops: look at the cancel flag,
 * wait briefly, pass on new output. Both output streams are cut into lines by the same function,
 * each with its own buffer for an unfinished line. The folder override is the only state shared
 * between calls.
 */
#include "QuorvinMedia/tasks/LMHelperPrograms.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>

namespace {

fm::Guarded<QString>& folderOverride()
{
    static fm::Guarded<QString> folder;
    return folder;
}

// Hands out complete lines of a byte stream, keeping the rest for later.
void takeLines(QByteArray& pending, const QByteArray& more, const LMHelperPrograms::LineHandler& onLine)
{
    // A line may arrive in pieces: "ab" then "c\nd" hands out "abc" and leaves "d" in pending. A
    // "\r" before the line end is removed as well.
    pending += more;
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
        QByteArray line = pending.left(end);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        pending.remove(0, end + 1);
        if (onLine) {
            onLine(line);
        }
    }
}

void logLines(const QString& name, QByteArray& pending, const QByteArray& more)
{
    takeLines(pending, more, [&name](const QByteArray& line) {
        qCInfo(fmLog).noquote() << name << ":" << QString::fromLocal8Bit(line);
    });
}

} // namespace

QString LMHelperPrograms::directory()
{
    const QString folder = folderOverride().get();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void LMHelperPrograms::setDirectory(const QString& folder)
{
    folderOverride().set(folder);
}

QString LMHelperPrograms::pathOf(const QString& nameOrPath)
{
    if (nameOrPath.contains(QLatin1Char('/'))) {
        return nameOrPath;
    }
    return directory() + QLatin1Char('/') + nameOrPath;
}

bool LMHelperPrograms::exists(const QString& nameOrPath)
{
    const QFileInfo info(pathOf(nameOrPath));
    return info.isFile() && info.isExecutable();
}

LMHelperRun LMHelperPrograms::run(const QString& nameOrPath, const QStringList& arguments,
    const LineHandler& onLine, const std::atomic<bool>* cancel, const QProcessEnvironment& environment)
{
    LMHelperRun result;
    const QString path = pathOf(nameOrPath);
    const QString name = QFileInfo(path).fileName();
    if (!exists(path)) {
        qWarning().noquote() << "app not exist" << path;
        result.error = QStringLiteral("%1 is missing").arg(path);
        return result;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // A helper that reads its input gets end of file at once and does not wait for it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000)) {
        result.error = process.errorString();
        qWarning().noquote() << "helper" << name << "failed:" << result.error;
        return result;
    }
    result.started = true;
    QByteArray out;
    QByteArray err;
    for (;;) {
        if (cancel && cancel->load()) {
            // The wait lets the killed process end before QProcess is destroyed. Output not yet
            // read is left out, and exitCode stays -1.
            process.kill();
            process.waitForFinished(5000);
            result.cancelled = true;
            break;
        }
        // Read before the output is fetched: once the process has ended, one more pass still
        // collects what it wrote last, and only then does the loop end.
        const bool running = process.state() != QProcess::NotRunning;
        if (running) {
            // Returns early when the process ends; otherwise its 50 ms limit sets how often cancel
            // and output are looked at.
            process.waitForFinished(50);
        }
        takeLines(out, process.readAllStandardOutput(), onLine);
        logLines(name, err, process.readAllStandardError());
        if (!running) {
            break;
        }
    }
    // A last line without a line end is still in the buffer; the added "\n" pushes it out. After a
    // cancel it is dropped, as it may be cut off.
    if (!out.isEmpty() && !result.cancelled) {
        takeLines(out, QByteArray("\n"), onLine);
    }
    if (!err.isEmpty()) {
        logLines(name, err, QByteArray("\n"));
    }
    if (result.cancelled) {
        result.error = QStringLiteral("cancelled");
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.error = QStringLiteral("crashed");
    } else {
        result.exitCode = process.exitCode();
        if (result.exitCode != 0) {
            result.error = QStringLiteral("exit code %1").arg(result.exitCode);
        }
    }
    if (!result.succeeded()) {
        qWarning().noquote() << "helper" << name << "failed:" << result.error;
    }
    return result;
}
