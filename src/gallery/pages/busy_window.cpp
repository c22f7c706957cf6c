// The busy window, as it covers the main window while a project is saved or opened, and
// with a measure while a save copies media.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/WndController/BusyWindowSheet.h"

namespace {

void busyWindow(fm::gallery::Shots& shots)
{
    BusyWindowSheet sheet;
    shots.shot(QStringLiteral("window-busy"), &sheet);
    // A save copying the person's media into the project tells how far it has come.
    sheet.showBusyProgress(0.4);
    shots.shot(QStringLiteral("window-busy-copying"), &sheet);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("window-busy"), busyWindow);
