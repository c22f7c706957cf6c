/*
 * Switches capture of the computer's own playback on and off by running pactl steps against the
 * sound server. Server state is read afresh by every query and looked up by name; the only thing
 * kept between calls is the text of the last failure. The source and the stream that feeds it are
 * tied together by the module that owns both, which is how the stream to move is found. Operations
 * run as chains of logged steps that stop at the first failure, and capture can start only after
 * install has loaded the source.
 */
#include "QuorvinARecord/audio/KextInstallControl.h"

#include "QuorvinARecord/audio/BuildInAudioRecord.h"
#include "QuorvinARecord/audio/PactlCommand.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Log.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace {

// A function-local static, so the text exists from its first use on, whatever the order in which
// other statics are set up.
fm::Guarded<QString>& lastErrorText()
{
    static fm::Guarded<QString> text;
    return text;
}

// Logs a step and keeps a failure for lastError().
bool report(const QString& step, bool ok, const QString& error = {})
{
    if (ok) {
        qCInfo(fmLog).noquote() << "system audio:" << step << "done";
    } else {
        // Both texts go into one arg call, which replaces the markers in a single pass: a "%1" or
        // "%2" inside the error stays as it is.
        const QString text = QStringLiteral("%1: %2").arg(step, error);
        qWarning().noquote() << "system audio:" << text;
        // Only failures are stored. A later success does not clear the text, so callers should
        // read lastError() only after an answer of false.
        lastErrorText().set(text);
    }
    return ok;
}

// Waits for the client to end. The error carries the whole pactl command, so the step name and the
// command both reach lastError().
bool runStep(const QString& step, const QStringList& arguments)
{
    const PactlResult result = PactlCommand::run(arguments);
    return report(step, result.ok, result.error);
}

// pactl's JSON gives some indexes as numbers and some as strings.
int indexOf(const QJsonValue& value)
{
    bool ok = false;
    // toInt gives 0 for text that is no number, and 0 can be a real index, so the ok flag decides:
    // "42" and 42 both give 42, while "n/a" and a missing value give -1.
    const int index = value.isString() ? value.toString().toInt(&ok) : value.toInt(-1);
    return value.isString() && !ok ? -1 : index;
}

struct ServerInfo {
    QString defaultSink;
    QString defaultSource;
};

// Empty when pactl fails or its answer is not a JSON object. A name missing from the answer does
// not fail the read; it comes back as an empty string.
std::optional<ServerInfo> serverInfo(QString* error)
{
    const QJsonDocument info = PactlCommand::json({QStringLiteral("info")}, error);
    if (!info.isObject()) {
        return std::nullopt;
    }
    return ServerInfo {info.object().value(QStringLiteral("default_sink_name")).toString(),
        info.object().value(QStringLiteral("default_source_name")).toString()};
}

// A failed run also gives an empty array, so a caller that must tell "none" from "no answer" has
// to pass error and look at it.
QJsonArray list(const QString& what, QString* error = nullptr)
{
    return PactlCommand::json({QStringLiteral("list"), what}, error).array();
}

// The first match wins. An empty object means not found, which callers test with isEmpty().
QJsonObject findByName(const QJsonArray& objects, const QString& name)
{
    for (const QJsonValue& v : objects) {
        if (v.toObject().value(QStringLiteral("name")).toString() == name) {
            return v.toObject();
        }
    }
    return {};
}

// Runs pactl on each call, so the answer is current but costs a wait; callers that need several
// fields keep the returned object.
QJsonObject ourSource()
{
    return findByName(list(QStringLiteral("sources")), KextInstallControl::kSourceName);
}

// The stream through which our source reads its master: the source output its module
// owns.
QJsonObject ourStream(int module)
{
    for (const QJsonValue& v : list(QStringLiteral("source-outputs"))) {
        if (indexOf(v.toObject().value(QStringLiteral("owner_module"))) == module) {
            return v.toObject();
        }
    }
    return {};
}

// A server object name as it may stand inside a module argument: no blanks, quotes or
// other characters that the server's argument parser would read as syntax.
bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:@+-]+$"));
    return plain.match(name).hasMatch();
}

// Empty on failure. The text about a missing monitor is set only when error is still empty, so a
// failure reported by pactl itself is not overwritten.
QString defaultMonitor(const QString& sinkName, QString* error)
{
    const QJsonObject sink = findByName(list(QStringLiteral("sinks"), error), sinkName);
    const QString monitor = sink.value(QStringLiteral("monitor_source")).toString();
    if (monitor.isEmpty() && error && error->isEmpty()) {
        *error = QStringLiteral("the default output \"%1\" has no monitor").arg(sinkName);
    }
    return monitor;
}

} // namespace

QString KextInstallControl::lastError()
{
    return lastErrorText().get();
}

bool KextInstallControl::isExist()
{
    return !ourSource().isEmpty();
}

QString KextInstallControl::captureSystemAudioPath()
{
    QString error;
    const std::optional<ServerInfo> info = serverInfo(&error);
    return info ? info->defaultSink : QString();
}

// False also when the default output or its properties cannot be read.
bool KextInstallControl::captureComputerAudioIsUSBDevice()
{
    const QString sink = captureSystemAudioPath();
    if (sink.isEmpty()) {
        return false;
    }
    const QJsonObject properties
        = findByName(list(QStringLiteral("sinks")), sink).value(QStringLiteral("properties")).toObject();
    return properties.value(QStringLiteral("device.bus")).toString() == QLatin1String("usb");
}

bool KextInstallControl::install()
{
    QString error;
    // Read before loading, because loading can change the default input and the previous name
    // would then be lost.
    const std::optional<ServerInfo> before = serverInfo(&error);
    if (!report(QStringLiteral("read the sound server's defaults"), before.has_value(), error)) {
        return false;
    }
    // The name is checked although it is not itself a module argument; the plus in the pattern
    // makes an empty name fail here too.
    if (!report(QStringLiteral("find the default output"), isPlainName(before->defaultSink),
            QStringLiteral("no usable default output (\"%1\")").arg(before->defaultSink))) {
        return false;
    }
    // Looked up before an existing source is unloaded, so a failure up to here leaves the earlier
    // installation in place.
    const QString monitor = defaultMonitor(before->defaultSink, &error);
    if (!report(QStringLiteral("find the default output's monitor"), isPlainName(monitor), error)) {
        return false;
    }
    // An existing source is replaced, not reused: its master may be the monitor of an output that
    // is no longer the default.
    if (isExist() && !uninstall()) {
        return false;
    }
    // The description is quoted twice, for the property list and for the module's argument parser,
    // because kSystemAudioDeviceName contains blanks. That text is the name by which
    // BuildInAudioRecord finds the device.
    if (!runStep(QStringLiteral("load the system-audio source"),
            {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                QStringLiteral("source_name=%1").arg(kSourceName), QStringLiteral("master=%1").arg(monitor),
                QStringLiteral("source_properties='device.description=\"%1\"'")
                    .arg(kSystemAudioDeviceName)})) {
        return false;
    }
    if (!runStep(QStringLiteral("mute the system-audio source"),
            {QStringLiteral("set-source-mute"), kSourceName, QStringLiteral("1")})) {
        // Never leave a capture of everything played running unasked.
        uninstall();
        return false;
    }
    const std::optional<ServerInfo> after = serverInfo(&error);
    // Nothing is put back when the default did not change, when there was none before, or when the
    // old default was this same source from an earlier installation.
    if (after && after->defaultSource != before->defaultSource && !before->defaultSource.isEmpty()
        && before->defaultSource != kSourceName) {
        return runStep(QStringLiteral("put the previous default input back"),
            {QStringLiteral("set-default-source"), before->defaultSource});
    }
    return true;
}

bool KextInstallControl::uninstall()
{
    const QJsonObject source = ourSource();
    if (source.isEmpty()) {
        return report(
            QStringLiteral("unload the system-audio source"), false, QStringLiteral("it is not loaded"));
    }
    // The module is named by index. Unloading by module name would also take down remapped sources
    // that belong to others.
    const int module = indexOf(source.value(QStringLiteral("owner_module")));
    return runStep(QStringLiteral("unload the system-audio source"),
        {QStringLiteral("unload-module"), QString::number(module)});
}

bool KextInstallControl::startCaptureSystemAudio()
{
    const QJsonObject source = ourSource();
    if (!report(QStringLiteral("find the system-audio source"), !source.isEmpty(),
            QStringLiteral("not installed"))) {
        return false;
    }
    const QJsonObject stream = ourStream(indexOf(source.value(QStringLiteral("owner_module"))));
    if (!report(QStringLiteral("find the system-audio stream"), !stream.isEmpty(),
            QStringLiteral("the source reads no stream"))) {
        return false;
    }
    QString error;
    // The default output is asked for again here, since it may have changed after install.
    const QString sink = captureSystemAudioPath();
    const QString monitor = sink.isEmpty() ? QString() : defaultMonitor(sink, &error);
    if (!report(QStringLiteral("find the default output's monitor"), !monitor.isEmpty(),
            error.isEmpty() ? QStringLiteral("no default output") : error)) {
        return false;
    }
    // Moved first, unmuted second, so nothing from the former output is let through. When the move
    // fails, the unmute is not tried and the mute stays as it was.
    return runStep(QStringLiteral("follow the default output"),
               {QStringLiteral("move-source-output"),
                   QString::number(indexOf(stream.value(QStringLiteral("index")))), monitor})
        && runStep(QStringLiteral("unmute the system-audio source"),
            {QStringLiteral("set-source-mute"), kSourceName, QStringLiteral("0")});
}

// Only mutes: the source stays loaded and listed, so an input opened on it keeps running and
// capture can start again without install.
bool KextInstallControl::stopCaptureSystemAudio()
{
    if (!report(QStringLiteral("find the system-audio source"), isExist(), QStringLiteral("not installed"))) {
        return false;
    }
    return runStep(QStringLiteral("mute the system-audio source"),
        {QStringLiteral("set-source-mute"), kSourceName, QStringLiteral("1")});
}

bool KextInstallControl::isStartCaptureSystemAudio()
{
    const QJsonObject source = ourSource();
    // A missing "mute" field counts as muted, so capture is reported as on only when the server
    // says so.
    if (source.isEmpty() || source.value(QStringLiteral("mute")).toBool(true)) {
        return false;
    }
    const QJsonObject stream = ourStream(indexOf(source.value(QStringLiteral("owner_module"))));
    const QString sink = captureSystemAudioPath();
    if (stream.isEmpty() || sink.isEmpty()) {
        return false;
    }
    const QString monitor = defaultMonitor(sink, nullptr);
    const QJsonObject monitorSource = findByName(list(QStringLiteral("sources")), monitor);
    // Compares indexes: if the monitor is source 5, the stream must read from source 5. The
    // isEmpty test comes first because an unknown monitor would give -1, which could equal a
    // stream index that is also unreadable.
    return !monitorSource.isEmpty()
        && indexOf(monitorSource.value(QStringLiteral("index")))
        == indexOf(stream.value(QStringLiteral("source")));
}
