#include "QtDesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace fm {

namespace {

// Inside Flatpak or Snap the desktop portal opens things, and Qt goes through it.
bool sandboxed()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

// Opens the address with the desktop's opener; see the header.
bool open(const QUrl& url, std::function<void()> failed)
{
    if (!url.isValid() || url.isEmpty()) {
        return false;
    }
    const QString opener
        = sandboxed() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return QDesktopServices::openUrl(url);
    }
    // Not a child of any window: the opener may wait for the browser it started for as
    // long as that runs, and is neither waited for nor ended when a window goes (the
    // process object goes when the opener ends).
    auto* process = new QProcess();
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Said once, whether the opener cannot start or ends in failure.
    auto report = std::make_shared<std::function<void()>>(std::move(failed));
    const auto fail = [report] {
        if (const std::function<void()> then = std::exchange(*report, {})) {
            then();
        }
    };
    QObject::connect(
        process, &QProcess::finished, process, [process, fail](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0) {
                fail();
            }
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                fail();
                process->deleteLater();
            }
        });
    process->start();
    return true;
}

} // namespace

bool QtDesktopServices::openUrl(const QUrl& url)
{
    return openUrl(url, {});
}

bool QtDesktopServices::openUrl(const QUrl& url, std::function<void()> failed)
{
    return open(url, std::move(failed));
}

bool QtDesktopServices::openFile(const QString& path)
{
    return openFile(path, {});
}

bool QtDesktopServices::openFile(const QString& path, std::function<void()> failed)
{
    return !path.isEmpty() && open(QUrl::fromLocalFile(path), std::move(failed));
}

bool QtDesktopServices::revealFile(const QString& path)
{
    return revealFile(path, {});
}

bool QtDesktopServices::revealFile(const QString& path, std::function<void()> failed)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return open(QUrl::fromLocalFile(folder), std::move(failed));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // Sent without waiting, so a slow or missing file manager never stalls the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [folder, failed](QDBusPendingCallWatcher* w) {
            if (QDBusPendingReply<> reply = *w; reply.isError()) {
                if (!open(QUrl::fromLocalFile(folder), failed) && failed) {
                    failed();
                }
            }
            w->deleteLater();
        });
    return true;
}

} // namespace fm
