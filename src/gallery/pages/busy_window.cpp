// The busy window, as it covers the main window while a project is saved or opened.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/WndController/BusyWindowSheet.h"

namespace {

void busyWindow(fm::gallery::Shots& shots)
{
    BusyWindowSheet sheet;
    shots.shot(QStringLiteral("window-busy"), &sheet);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("window-busy"), busyWindow);
