// What a person meets at the edges of the application: the messages that say where a
// finished movie or DVD is when it cannot be shown, and which page or folder the desktop
// could not open, as the application's asker draws them, the
// question a close puts while an export runs, and the busy window over the main window while a project is
// saved or opened.
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"

#include <QLabel>
#include <QPainter>

namespace {

void movieReady(fm::gallery::Shots& shots)
{
    const fm::AskRequest request {ExportCoordinator::kMovieReady,
        ExportCoordinator::kMovieIsIn.arg(QStringLiteral("/home/person/Videos/org.fenmoor.Fenmoor"),
            QStringLiteral("Summer by the Sea_2.mov")),
        {QStringLiteral("OK"), ExportCoordinator::kCopyPath}, fm::AskStyle::Informational};
    fm::gallery::shotAlert(shots, QStringLiteral("message-movie-ready"), request, QSize(430, 130));
}

// The same at the end of a DVD made as a folder or as an image.
void dvdReady(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-dvd-folder-ready"),
        fm::whereItIsRequest(
            DVDExporter::kDVDReady, QStringLiteral("/home/person/Videos/Summer by the Sea DVD")),
        QSize(430, 130));
    fm::gallery::shotAlert(shots, QStringLiteral("message-dvd-image-ready"),
        fm::whereItIsRequest(
            DVDExporter::kDVDReady, QStringLiteral("/home/person/Videos/Summer by the Sea.iso")),
        QSize(430, 130));
}

// A page or a folder the desktop cannot open (no browser or file manager set up): its
// address or path, to open by hand.
void cannotOpen(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-page-not-opened"),
        fm::cannotOpenRequest(QUrl(QStringLiteral("https://www.youtube.com/upload"))), QSize(430, 130));
    fm::gallery::shotAlert(shots, QStringLiteral("message-folder-not-opened"),
        fm::cannotOpenRequest(
            QUrl::fromLocalFile(QStringLiteral("/home/person/Videos/Summer by the Sea DVD"))),
        QSize(430, 130));
}

// A close while an export runs asks before it stops the export.
void stopExport(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-stop-export"),
        MainWndController::stopExportRequest(), QSize(430, 130));
}

// The sheet is a window of its own: the shot lays it over the window where it stands.
void busyOverTheWindow(fm::gallery::Shots& shots)
{
    fmtest::FakeAsker asker;
    asker.fallback = -1;
    fmtest::FakeFileChooser chooser;
    MainWndController::Services services;
    services.asker = &asker;
    services.chooser = &chooser;
    MainWndController window(services);
    window.didUpdateProjectName(QStringLiteral("Summer by the Sea"));
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    window.show();
    BusyWindowSheet& sheet = *window.busySheet();
    sheet.showBusySheet(&window);
    QPixmap under = window.grab();
    const QPixmap over = sheet.grab();
    {
        QPainter p(&under);
        p.drawPixmap(sheet.geometry().topLeft() - window.geometry().topLeft(), over);
    }
    sheet.hideBusySheet();
    window.hide();
    QLabel picture;
    picture.setPixmap(under);
    picture.resize(window.size());
    shots.shot(QStringLiteral("window-busy-over-main-window"), &picture);
}

void appEdges(fm::gallery::Shots& shots)
{
    movieReady(shots);
    dvdReady(shots);
    cannotOpen(shots);
    stopExport(shots);
    busyOverTheWindow(shots);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("app-edges"), appEdges);
