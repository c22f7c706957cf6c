#pragma once
// DesktopServices: what the application asks of the desktop: open an address in the
// browser, open a file with its default application, show a file in the file manager.
// Tests put a spy in its place (tests/support/widgets/ui_fakes.h); the real form is
// fm::QtDesktopServices (Source/View).
//
// Each call returns false when the request could not be handed to the desktop at all.
// A desktop may also take a request and find later that it has nothing to open it with
// (no browser or file manager set up): the forms with `failed` run it then, later, on the
// GUI thread. The forms without it leave such a late failure unsaid.
//
// Threads: GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>

namespace fm {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QUrl& url, std::function<void()> failed)
    {
        (void)failed;
        return openUrl(url);
    }
    virtual bool openFile(const QString& path, std::function<void()> failed)
    {
        (void)failed;
        return openFile(path);
    }
    // Shows the file selected in the file manager; where that is not offered, opens the
    // folder that holds it.
    virtual bool revealFile(const QString& path) = 0;
    // As revealFile; `failed` runs later on the GUI thread when the desktop, having taken
    // the request, could open neither the file manager nor the folder.
    virtual bool revealFile(const QString& path, std::function<void()> failed)
    {
        (void)failed;
        return revealFile(path);
    }
};

} // namespace fm
