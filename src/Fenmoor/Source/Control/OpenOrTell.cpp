/*
 * Hands a URL or folder to the desktop and, on failure, shows a message that offers to copy the
 * address or path. A false return is told at once; a later failure arrives through the callback
 * made by tellLater.
 */
#include "OpenOrTell.h"

#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/WhereItIs.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include <functional>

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
    // The copy button must stay second: tellCannotOpen takes answer 1 to mean copy.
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

namespace {

// The opener's failing end, told unless `context` was given and has gone since.
std::function<void()> tellLater(Asker& asker, const QUrl& url, QObject* context)
{
    const QPointer<QObject> alive(context);
    // Kept apart from `alive`, because a null QPointer cannot tell a context that was never given
    // from one since destroyed.
    const bool bound = context != nullptr;
    // The asker is captured by reference and must outlive the callback; the URL is copied.
    return [&asker, url, alive, bound] {
        if (alive || !bound) {
            tellCannotOpen(asker, url);
        }
    };
}

} // namespace

void openOrTell(DesktopServices& desktop, Asker& asker, const QUrl& url, QObject* context)
{
    if (!desktop.openUrl(url, tellLater(asker, url, context))) {
        tellCannotOpen(asker, url);
    }
}

void revealOrTell(DesktopServices& desktop, Asker& asker, const QString& path, QObject* context)
{
    const QUrl folder = QUrl::fromLocalFile(path);
    if (!desktop.revealFile(path, tellLater(asker, folder, context))) {
        tellCannotOpen(asker, folder);
    }
}

} // namespace fm
