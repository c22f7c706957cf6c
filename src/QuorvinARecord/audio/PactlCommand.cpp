/*
 * Runs pactl as a child process and turns its exit, output and error stream into a result, or into
 * a JSON document. json goes through run with the default wait, and that wait is the one value
 * shared by all threads, hence atomic.
 */
#include "QuorvinARecord/audio/PactlCommand.h"

#include <QJsonParseError>
#include <QProcess>

#include <atomic>

namespace {

std::atomic<int> gDefaultTimeoutMs {PactlCommand::kTimeoutMs};

} // namespace

void PactlCommand::setDefaultTimeoutMs(int ms)
{
    // Zero or a negative value restores kTimeoutMs.
    gDefaultTimeoutMs.store(ms > 0 ? ms : kTimeoutMs);
}

int PactlCommand::defaultTimeoutMs()
{
    return gDefaultTimeoutMs.load();
}

PactlResult PactlCommand::run(const QStringList& arguments, int timeoutMs)
{
    if (timeoutMs <= 0) {
        timeoutMs = defaultTimeoutMs();
    }
    PactlResult result;
    // For messages only; the process gets the argument list itself, so blanks in an argument need
    // no quoting.
    const QString shown = QStringLiteral("pactl %1").arg(arguments.join(QLatin1Char(' ')));
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForStarted(timeoutMs)) {
        result.error = QStringLiteral("%1: cannot start pactl (%2)").arg(shown, process.errorString());
        return result;
    }
    process.closeWriteChannel();
    // The wait starts anew here, after the one for starting.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Lets the killed client be collected before the QProcess goes out of scope.
        process.waitForFinished(1000);
        result.error = QStringLiteral("%1: no answer within %2 ms").arg(shown, QString::number(timeoutMs));
        return result;
    }
    result.output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        result.error = QStringLiteral("%1: exit status %2%3")
                           .arg(shown, QString::number(process.exitCode()),
                               said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said));
        return result;
    }
    result.ok = true;
    return result;
}

QJsonDocument PactlCommand::json(const QStringList& arguments, QString* error)
{
    const PactlResult result = run(QStringList {QStringLiteral("--format=json")} + arguments);
    if (!result.ok) {
        if (error) {
            *error = result.error;
        }
        return {};
    }
    QJsonParseError parse {};
    QJsonDocument document = QJsonDocument::fromJson(result.output, &parse);
    if (document.isNull() && error) {
        *error = QStringLiteral("pactl %1: answer is not JSON (%2)")
                     .arg(arguments.join(QLatin1Char(' ')), parse.errorString());
    }
    return document;
}
