#pragma once
// QtDesktopServices: the desktop as the running application reaches it. Addresses and
// files open through QDesktopServices; a file is revealed through the file manager's
// freedesktop call org.freedesktop.FileManager1.ShowItems on the session bus, sent
// without waiting; when there is no bus, or the call fails, the folder that holds the
// file is opened instead.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/DesktopServices.h"

namespace fm {

class QtDesktopServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool revealFile(const QString& path) override;
    bool revealFile(const QString& path, std::function<void()> failed) override;
};

} // namespace fm
