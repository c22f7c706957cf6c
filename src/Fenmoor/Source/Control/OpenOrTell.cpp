#include "OpenOrTell.h"

#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/WhereItIs.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

namespace fm {

namespace {

QString shown(const QUrl& url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
}

} // namespace

AskRequest cannotOpenRequest(const QUrl& url)
{
    const bool local = url.isLocalFile();
    return AskRequest {local ? kFolderNotOpened : kPageNotOpened,
        (local ? kOpenFolder : kOpenAddress).arg(shown(url)),
        {QStringLiteral("OK"), local ? kCopyPath : kCopyAddress}, AskStyle::Informational};
}

void tellCannotOpen(Asker& asker, const QUrl& url)
{
    if (asker.ask(cannotOpenRequest(url)) == 1) {
        QGuiApplication::clipboard()->setText(shown(url));
    }
}

void openOrTell(DesktopServices& desktop, Asker& asker, const QUrl& url, QObject* context)
{
    const QPointer<QObject> alive(context);
    const bool bound = context != nullptr;
    const auto tell = [&asker, url, alive, bound] {
        if (alive || !bound) {
            tellCannotOpen(asker, url);
        }
    };
    if (!desktop.openUrl(url, tell)) {
        tellCannotOpen(asker, url);
    }
}

void revealOrTell(DesktopServices& desktop, Asker& asker, const QString& path, QObject* context)
{
    const QUrl folder = QUrl::fromLocalFile(path);
    const QPointer<QObject> alive(context);
    const bool bound = context != nullptr;
    const auto tell = [&asker, folder, alive, bound] {
        if (alive || !bound) {
            tellCannotOpen(asker, folder);
        }
    };
    if (!desktop.revealFile(path, tell)) {
        tellCannotOpen(asker, folder);
    }
}

} // namespace fm
