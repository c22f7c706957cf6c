#include "QtDesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace fm {

bool QtDesktopServices::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtDesktopServices::openFile(const QString& path)
{
    return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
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
                if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && failed) {
                    failed();
                }
            }
            w->deleteLater();
        });
    return true;
}

} // namespace fm
