// The rate window, as it would show (nothing in the application shows it).
#include "gallery/Gallery.h"

#include "Fenmoor/Source/WndController/TipWndCtr.h"

namespace {

class NoDesktop : public fm::DesktopServices {
public:
    bool openUrl(const QUrl&) override { return false; }
    bool openFile(const QString&) override { return false; }
    bool revealFile(const QString&) override { return false; }
};

void rateWindow(fm::gallery::Shots& shots)
{
    NoDesktop desktop;
    TipWndCtr window(desktop);
    shots.shot(QStringLiteral("window-rate"), &window);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("window-rate"), rateWindow);
