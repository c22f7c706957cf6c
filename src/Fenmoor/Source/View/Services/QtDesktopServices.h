#pragma once
// QtDesktopServices: the desktop as the running application reaches it. A file is
// revealed through the file manager's freedesktop call
// org.freedesktop.FileManager1.ShowItems on the session bus, sent without waiting; when
// there is no bus, or the call fails, the folder that holds the file is opened instead.
//
// Addresses, files and folders open with the desktop's opener, xdg-open, started with an
// argument list and not waited for: it alone knows whether a browser or a file manager is
// set up, and says so in its exit status (a failing one runs `failed`). Where there is no
// xdg-open, or inside a sandbox (where the desktop portal opens things), they open
// through QDesktopServices, whose refusal is the call's false.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/DesktopServices.h"

namespace fm {

class QtDesktopServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url, std::function<void()> failed) override;
    bool openFile(const QString& path, std::function<void()> failed) override;
    bool revealFile(const QString& path) override;
    bool revealFile(const QString& path, std::function<void()> failed) override;
};

} // namespace fm
